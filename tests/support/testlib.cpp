// A shared library that the test program loads, so that tests can look for it among the
// program's loaded files.
extern "C" int kovalin_testlib_answer() { return 42; }
