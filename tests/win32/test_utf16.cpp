// The program's UTF-8 texts meet Windows' UTF-16 without a loss, a file system's names that
// are not Unicode included.
#include "framework/win32/Utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16, RoundTripsEveryName) {
    const std::wstring names[] = {
        L"C:\\Program Files\\Kovalin\\kovalin.exe",
        L"C:\\进程\\库ä.dll",
        L"\U0001F600 outside the basic plane",
        std::wstring(1, wchar_t(0xD800)) + L"lone high",
        L"lone low" + std::wstring(1, wchar_t(0xDFFF)),
        std::wstring{wchar_t(0xDC00), wchar_t(0xD800)}, // the wrong order: two lone ones
        L"",
    };
    for (const std::wstring& name : names)
        EXPECT_EQ(AfxWiden(AfxNarrow(name)), name);
    EXPECT_EQ(AfxNarrow(L"C:\\进程\\库ä.dll"), "C:\\进程\\库ä.dll");
    EXPECT_EQ(AfxNarrow(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf16, BytesThatAreNotUtf8ShowAsReplacements) {
    EXPECT_EQ(AfxWiden(std::string_view("a\xFF"
                                        "b\xC3")),
              L"a\uFFFDb\uFFFD");
    EXPECT_EQ(AfxWiden(std::string_view("\xC0\xAF")), L"\uFFFD\uFFFD"); // an overlong '/'
}

} // namespace
