// The Windows tests' process to find, inspect and end: it loads the test library (linked to it,
// so loaded before it starts) and waits to be ended. With "--load PATH" it loads the library
// at PATH too (a path past MAX_PATH in its \\?\ form, which no process can be started from).
#include <windows.h>

#include <shellapi.h>

extern "C" int kovalin_testlib_answer();

int main() {
    if (kovalin_testlib_answer() != 42)
        return 1;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && lstrcmpW(argv[1], L"--load") == 0 && !LoadLibraryW(argv[2]))
        return 2;
    LocalFree(argv);
    Sleep(INFINITE);
    return 0;
}
