/*
 * Checks CString's text handling on ASCII, multi-byte UTF-8 and bytes that are not UTF-8: case
 * mapping, comparison, searching, formatting and joining. Three of the tests walk a table of rows,
 * and each check builds its own strings, so the tests share only constant data and run in any
 * order. Offsets and lengths count bytes, not characters.
 */
#include "framework/CString.h"

#include <gtest/gtest.h>

namespace {

struct CaseRow {
    const char* input;
    const char* upper;
    const char* lower;
};

// ASCII, full-width letters, CJK (no case), Latin and Greek letters of two and three bytes,
// a mapping that changes the byte length, and bytes that are not UTF-8.
// clang-format off
const CaseRow kCaseRows[] = {
    {"notepad.exe", "NOTEPAD.EXE", "notepad.exe"},
    {"Lib_X-64.so.1", "LIB_X-64.SO.1", "lib_x-64.so.1"},
    {"ａｂｃＸＹＺ", "ＡＢＣＸＹＺ", "ａｂｃｘｙｚ"},
    {"进程管理器", "进程管理器", "进程管理器"},
    {"/usr/lib/库ä.so", "/USR/LIB/库Ä.SO", "/usr/lib/库ä.so"},
    {"ΣΊΣΥΦΟΣ", "ΣΊΣΥΦΟΣ", "σίσυφοσ"},
    {"ⱥ", "Ⱥ", "ⱥ"}, // three bytes up to two
    {"ß", "ß", "ß"},  // no single-character upper case
    {"a\xff" "b\xc3", "A\xff" "B\xc3", "a\xff" "b\xc3"},
    {"\xe8\xbf" "x", "\xe8\xbf" "X", "\xe8\xbf" "x"},       // truncated sequence
    {"\xc0\xaf" "a", "\xc0\xaf" "A", "\xc0\xaf" "a"},       // overlong '/'
    {"\xed\xa0\x80" "q", "\xed\xa0\x80" "Q", "\xed\xa0\x80" "q"}, // surrogate
};
// clang-format on

TEST(CString, CaseMappingTable) {
    for (const CaseRow& row : kCaseRows) {
        // Two strings from the same input, so neither mapping starts from the other's result.
        CString upper(row.input), lower(row.input);
        EXPECT_EQ(std::string(upper.MakeUpper()), row.upper) << row.input;
        EXPECT_EQ(std::string(lower.MakeLower()), row.lower) << row.input;
    }
}

TEST(CString, CompareNoCase) {
    EXPECT_EQ(CString("/USR/Lib/ＡＢ.so").CompareNoCase("/usr/lib/ａｂ.SO"), 0);
    // Shows that case is folded before ordering: as raw bytes 'B' (0x42) would come before 'a'
    // (0x61).
    EXPECT_LT(CString("/usr/lib/a.so").CompareNoCase("/usr/lib/B.so"), 0);
    EXPECT_GT(CString("/usr/lib/b.so").CompareNoCase("/usr/lib/A.so"), 0);
    EXPECT_NE(CString("/usr/lib/a.so.1").CompareNoCase("/usr/lib/a.so"), 0);
    // The letters match once folded, so the last, invalid byte alone must tell these apart.
    EXPECT_NE(CString("a\xff").CompareNoCase("A\xfe"), 0);
}

TEST(CString, ReverseFindAndRight) {
    const struct {
        const char* path;
        int slash;
        // Null skips the Right check; "" expects an empty result.
        const char* rightOfSlash;
    } rows[] = {
        {"/usr/lib/libc.so.6", 8, "libc.so.6"},
        {"/", 0, ""},
        {"/usr/bin/", 8, ""},
        {"noslash", -1, nullptr},
        {"/opt/应用/程序", 11, "程序"},
        {"", -1, nullptr},
    };
    for (const auto& row : rows) {
        const CString path(row.path);
        ASSERT_EQ(path.ReverseFind('/'), row.slash) << row.path;
        if (row.rightOfSlash) {
            // For the CJK path, 18 - 11 - 1 = 6 bytes: two characters of three bytes each.
            EXPECT_EQ(path.Right(path.GetLength() - row.slash - 1), row.rightOfSlash);
        }
    }
    // A count past the length gives the whole string, a negative one an empty string.
    EXPECT_EQ(CString("abc").Right(5), "abc");
    EXPECT_EQ(CString("abc").Right(-1), "");
}

TEST(CString, FormatMessageInserts) {
    const struct {
        const char* pattern;
        int value;
        const char* expected;
    } rows[] = {
        {"%1!d!个", 57, "57个"},
        {"%1!d!个", 0, "0个"},
        {"共%1!5d!项", -3, "共   -3项"},
        {"100%% %1!x!", 255, "100% ff"},
        {"%1!d!-%1!d!", 7, "7-7"},
        {"%1!n!", 7, "%n"}, // a type that could write memory is shown, not used
        {"plain", 1, "plain"},
    };
    for (const auto& row : rows) {
        CString text;
        text.FormatMessage(row.pattern, row.value);
        EXPECT_EQ(text, row.expected) << row.pattern;
    }
    CString two;
    // The number picks the argument, so %2 prints the second one first.
    two.FormatMessage("%2!s! - %1!d!", 1234, "x.exe");
    EXPECT_EQ(two, "x.exe - 1234");
}

TEST(CString, FormatAndConcatenation) {
    CString id;
    id.Format("%d", 4294967);
    EXPECT_EQ(id, "4294967");
    CString longText;
    longText.Format("%s/%s", std::string(300, 'a').c_str(), "b");
    // 300 + 1 + 1: nothing is cut off.
    EXPECT_EQ(longText.GetLength(), 302);
    EXPECT_EQ(CString("1234") + " - " + CString("x.exe"), "1234 - x.exe");
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_LT(CString("ABC"), CString("ABCD"));
    // As signed chars, 0xe8 would be -24 and sort before 'Z' (90).
    EXPECT_LT(CString("Z"), CString("\xe8\xbf\x9b")); // bytes compare unsigned
}

} // namespace
