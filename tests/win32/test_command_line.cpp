// The command line's output on Windows: a path as the system writes it, since no Windows path
// holds a control character; what cannot be in a path is still escaped, and JSON keeps its own
// escapes.
#include "app/Escapes.h"

#include <gtest/gtest.h>

TEST(CommandLineOutput, TabSeparatedFieldsWritePathsAsWindowsDoes) {
    const struct {
        std::string bytes, written;
    } rows[] = {
        {"C:\\windows\\system32\\kernel32.dll", "C:\\windows\\system32\\kernel32.dll"},
        {"C:\\a b\\\xe8\xbf\x9b\xe7\xa8\x8b dir\\t.dll",
         "C:\\a b\\\xe8\xbf\x9b\xe7\xa8\x8b dir\\t.dll"},
        {"\\\\server\\share\\new\\x.dll", "\\\\server\\share\\new\\x.dll"},
        {"\\\\?\\C:\\long\\path", "\\\\?\\C:\\long\\path"},
        // No path holds these; a reason the system gives may: no field or line is added, and
        // nothing reaches the terminal as a command.
        {"a\tb\r\nc", "a\\tb\\r\\nc"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {"\xc2\x9bK", "\\xc2\\x9bK"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EscapeField(row.bytes), row.written) << row.bytes;
    EXPECT_EQ(JsonString("C:\\windows\\x.dll"), "\"C:\\\\windows\\\\x.dll\"");
    EXPECT_EQ(MetricsLabelValue("C:\\windows"), "C:\\\\windows"); // the format's own escape
}
