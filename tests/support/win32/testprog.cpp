// The Windows tests' process to find, inspect and end: it loads the test library (linked to it,
// so loaded before it starts) and waits to be ended.
#include <windows.h>

extern "C" int kovalin_testlib_answer();

int main() {
    if (kovalin_testlib_answer() != 42)
        return 1;
    Sleep(INFINITE);
    return 0;
}
