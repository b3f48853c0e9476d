// How a name (any bytes a file system or the kernel gives) is written in each output format,
// so that no name can forge a field, a line or a string, or reach the terminal as a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A field of a tab-separated line, byte for byte, except that a tab, newline and carriage
// return are written \t, \n and \r (no name can add a field or a line), and each byte of any
// other control \xHH (none reaches the terminal): bytes below 0x20 and 0x7f, C1 characters
// (U+0080 to U+009F), and bytes 0x80 to 0x9F that are no part of a UTF-8 character. A
// backslash is written \\ where a path may hold controls (AFX_PATH_HOLDS_CONTROLS: Linux), so
// that \t is never a backslash and a t; on Windows, where none holds one, as it is. A character
// such as "À" (C3 80) stays as it is.
std::string EscapeField(std::string_view bytes);
// A JSON string, quotes included, that is valid Unicode whatever the bytes: a strict parser
// takes it, and it encodes to UTF-8 again. Characters go as they are but for '"' and '\\',
// escaped, and control characters, C1 ones included, written \u00XX (or \n, \t, \r). Bytes
// that are not UTF-8 become U+FFFD, one for each longest start of a character (at least a
// byte), as Unicode recommends and Python's errors="replace" decodes.
std::string JsonString(std::string_view bytes);
// Whether the bytes are UTF-8 throughout, so that JsonString keeps every one of them.
bool IsUtf8(std::string_view bytes);
// The bytes percent-encoded: each one but ASCII letters, digits and "-._~/" as %HH (RFC 3986,
// Python's urllib.parse.quote(bytes, safe="/")). Plain ASCII that needs no JSON escape;
// urllib.parse.unquote_to_bytes gives the bytes back.
std::string PercentEncoded(std::string_view bytes);
// The JSON members for a name or a path: "key": JsonString, and, only where the bytes are not
// UTF-8 (so the string lost some), "key_bytes": the bytes percent-encoded.
std::string JsonNameMembers(std::string_view key, std::string_view bytes);
// The longest label value MetricsLabelValue writes, a mark that it was cut included.
constexpr std::size_t METRICS_LABEL_MAX_BYTES = 256;
// A label value of the Prometheus text format, without its quotes. The value itself reads as
// the tab-separated field does, except that every byte that is no part of a UTF-8 character
// is \xHH too, so that it is valid UTF-8 (the format requires it); the format's own escapes
// (\\ and \" ) are then applied to that text. A value longer than METRICS_LABEL_MAX_BYTES as
// written is cut between two characters (never inside one, nor inside an escape) and ends
// with "…": at most METRICS_LABEL_MAX_BYTES as written, the mark included, and so as read.
// Where Prometheus limits a label's length, one long path then cannot fail the machine's
// whole scrape.
std::string MetricsLabelValue(std::string_view bytes);
