// How a name (any bytes a file system or the kernel gives) is written in each output format,
// so that no name can forge a field, a line or a string, or reach the terminal as a command.
#pragma once

#include <string>
#include <string_view>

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
// A label value of the Prometheus text format, without its quotes. The value itself reads as
// the tab-separated field does, except that every byte that is no part of a UTF-8 character
// is \xHH too, so that it is valid UTF-8 (the format requires it); the format's own escapes
// (\\ and \" ) are then applied to that text.
std::string MetricsLabelValue(std::string_view bytes);
