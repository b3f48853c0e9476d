// The command line: the answers the window gives, for scripts and for machines without a
// display. It never touches the display.
#pragma once

#include "app/Escapes.h"

#include <ostream>

// Exit statuses.
constexpr int KOVALIN_EXIT_OK = 0;
constexpr int KOVALIN_EXIT_NOT_FOUND = 1; // the named process (or file) does not exist, or no
                                          // longer, or no process has loaded the file
constexpr int KOVALIN_EXIT_USAGE = 2;
constexpr int KOVALIN_EXIT_NOT_COPIED = 3; // --copy: some files were not copied
constexpr int KOVALIN_EXIT_UNREADABLE = 4; // the process (or the process list, or the file)
                                           // exists but cannot be read; or the output cannot
                                           // be written (--output FILE included)
constexpr int KOVALIN_EXIT_SUSPECT = 5;    // --verify: code that differs from its package, or of
                                           // no package in a system folder (on Windows, a
                                           // signature that does not verify)

// Runs the command that argv names (argv[0] is the program), printing its answer on `out`
// and a one-line message for each failure on `err`. Returns the exit status.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);
