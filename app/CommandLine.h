// The command line: the answers the window gives, for scripts and for machines without a
// display. It never touches the display.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Exit statuses.
constexpr int KOVALIN_EXIT_OK = 0;
constexpr int KOVALIN_EXIT_NOT_FOUND = 1; // the named process (or file) does not exist, or no
                                          // longer, or no process has loaded the file
constexpr int KOVALIN_EXIT_USAGE = 2;
constexpr int KOVALIN_EXIT_NOT_COPIED = 3; // --copy: some files were not copied
constexpr int KOVALIN_EXIT_UNREADABLE = 4; // the process (or the process list, or the file)
                                           // exists but cannot be read; or the output cannot
                                           // be written

// Runs the command that argv names (argv[0] is the program), printing its answer on `out`
// and a one-line message for each failure on `err`. Returns the exit status.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

// A field of a tab-separated line, byte for byte, except that a backslash, tab, newline and
// carriage return are written \\, \t, \n and \r (no name can add a field or a line), and
// each byte of any other control \xHH (none reaches the terminal): bytes below 0x20 and 0x7f,
// C1 characters (U+0080 to U+009F), and bytes 0x80 to 0x9F that are no part of a UTF-8
// character. A character such as "À" (C3 80) stays as it is.
std::string EscapeField(std::string_view bytes);
// A JSON string, quotes included. Each byte that is not part of valid UTF-8 is written as
// \udcXX (XX its value), as Python's surrogateescape reads it back: json.loads followed by
// os.fsencode gives the original bytes. Control characters, C1 ones included, are written
// \u00XX (or \n, \t, \r).
std::string JsonString(std::string_view bytes);
