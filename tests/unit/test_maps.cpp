/*
 * Checks the reading of /proc maps text at two levels that do not depend on each other here. The
 * parser, the path tests and the newline decoding are given literal lines and paths, with near
 * misses beside the accepted forms. LineReader is given real files, written from a list of lines
 * and read back for comparison. Nothing is shared between the tests.
 */
#include "platform/linux/ProcMaps.h"

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>

namespace {

TEST(MapsLine, ParsesTheKernelsLines) {
    // Where ok is false, the other two values are fillers and are not compared. The path is
    // whatever follows the inode and its padding, so inner spaces and " (deleted)" stay in it. An
    // inode too large for 64 bits must be refused, not wrapped.
    const struct {
        const char* line;
        bool ok;
        bool executable;
        const char* path;
    } rows[] = {
        {"55d0c0a00000-55d0c0a02000 r-xp 00002000 08:01 131 /usr/bin/cat", true, true,
         "/usr/bin/cat"},
        {"7f00-7f01 r--p 00000000 08:01 99                         /usr/lib/locale/locale-archive",
         true, false, "/usr/lib/locale/locale-archive"},
        {"7f00-7f01 r-xp 00000000 08:01 99   /opt/my app/lib x.so", true, true,
         "/opt/my app/lib x.so"},
        {"7f00-7f01 r-xp 00000000 08:01 99   /tmp/gone.so (deleted)", true, true,
         "/tmp/gone.so (deleted)"},
        {"7ffd-7ffe r-xp 00000000 00:00 0                          [vdso]", true, true, "[vdso]"},
        {"7f00-7f01 rw-p 00000000 00:00 0 ", true, false, ""},
        {"7f00-7f01 rw-p 00000000 00:00 0", true, false, ""},
        {"", false, false, ""},
        {"7f00-7f01", false, false, ""},
        {"7f00-7f01 r-xp 00000000", false, false, ""},
        // Numbers that are not numbers: not a line of the kernel's.
        {"7f0g-7f01 r-xp 00000000 08:01 99 /x", false, false, ""},
        {"7f00 r-xp 00000000 08:01 99 /x", false, false, ""},
        {"7f00-7f01 r-xp 00000000 0801 99 /x", false, false, ""},
        {"7f00-7f01 r-xp 00000000 08:01 9x9 /x", false, false, ""},
        {"7f00-7f01 r-xp 00000000 08:01 99999999999999999999999 /x", false, false, ""},
    };
    for (const auto& row : rows) {
        MapsLine entry;
        ASSERT_EQ(ParseMapsLine(row.line, entry), row.ok) << row.line;
        if (!row.ok)
            continue;
        // This function takes the raw line, so its answer must agree with the flag the parser
        // stored. It is not asked about malformed lines.
        EXPECT_EQ(IsExecutableLine(row.line), row.executable) << row.line;
        EXPECT_EQ(entry.executable, row.executable) << row.line;
        EXPECT_EQ(entry.path, row.path) << row.line;
    }
}

// The mapping's range and the file's identity: all the kernel's numbers, at their widths.
TEST(MapsLine, RangeDeviceAndInode) {
    MapsLine entry;
    // Device numbers are hexadecimal and the inode decimal: 103:1f gives 0x103 and 0x1f, while the
    // inode here is the largest 64-bit value.
    ASSERT_TRUE(ParseMapsLine("ffffffffff600000-ffffffffff601000 --xp 00000000 103:1f "
                              "18446744073709551615  /usr/lib/x.so",
                              entry));
    EXPECT_EQ(entry.start, 0xffffffffff600000u);
    EXPECT_EQ(entry.end, 0xffffffffff601000u);
    EXPECT_EQ(entry.major, 0x103u);
    EXPECT_EQ(entry.minor, 0x1fu);
    EXPECT_EQ(entry.inode, 18446744073709551615u);
    EXPECT_EQ(entry.path, "/usr/lib/x.so");

    // The entry is reused on purpose: this line has no path, so the "/usr/lib/x.so" of the
    // previous parse must be cleared.
    ASSERT_TRUE(ParseMapsLine("00400000-00452000 r-xp 00000000 00:2b 5", entry));
    EXPECT_EQ(entry.start, 0x400000u);
    EXPECT_EQ(entry.major, 0u);
    EXPECT_EQ(entry.minor, 0x2bu);
    EXPECT_EQ(entry.inode, 5u);
    EXPECT_EQ(entry.path, "");
}

TEST(MapsLine, LoadedFilesAndEscapes) {
    // Files, some of them named like the kernel's shared memory without being it; code loaded
    // from memory is loaded, but was never a file on disk to delete.
    for (const char* file :
         {"/usr/lib/libc.so.6", "/dev/zero", "/SYSV0000002a", "/anon_hugepage", "/memfd:jit"})
        EXPECT_TRUE(IsLoadedFilePath(file) && !IsDeletedFilePath(file)) << file;
    // Near misses of shared memory names: four digits, an uppercase digit, nine digits, and
    // /dev/zero below another folder. Only SYSV with exactly eight lowercase hex digits is the
    // kernel's.
    for (const char* deleted :
         {"/tmp/x (deleted)", "/SYSV002a (deleted)", "/SYSV0000002A (deleted)",
          "/SYSV0000002a0 (deleted)", "/tmp/dev/zero (deleted)"})
        EXPECT_TRUE(IsLoadedFilePath(deleted) && IsDeletedFilePath(deleted)) << deleted;
    EXPECT_TRUE(IsLoadedFilePath("/memfd:jit (deleted)"));
    EXPECT_FALSE(IsDeletedFilePath("/memfd:jit (deleted)"));
    for (const char* pseudo :
         {"", "[heap]", "[vdso]", "[stack]", "anon_inode:[perf_event]", "/dev/zero (deleted)",
          "/SYSV0000002a (deleted)", "/SYSVffffffff (deleted)", "/anon_hugepage (deleted)"})
        EXPECT_FALSE(IsLoadedFilePath(pseudo) || IsDeletedFilePath(pseudo)) << pseudo;
    EXPECT_EQ(DecodeMapsPath("/tmp/a\\012b.so"), "/tmp/a\nb.so");
    // Two octal digits are no complete escape, so the text stays as it is.
    EXPECT_EQ(DecodeMapsPath("/tmp/a\\01b"), "/tmp/a\\01b");
    EXPECT_EQ(DecodeMapsPath("\\012\\012"), "\n\n");
    EXPECT_TRUE(HasEscapedNewline("/tmp/a\\012b"));
    // A backslash as the last character must not make the check look past the end.
    EXPECT_FALSE(HasEscapedNewline("/tmp/a\\01b\\"));
}

// Lines come back whole however they fall across reads, and the buffer grows only as far as the
// longest line needs, never with the file.
TEST(LineReader, LinesWholeInBoundedMemory) {
    constexpr std::size_t kRead = LineReader::kReadSize;
    const std::string longLine(3 * kRead + 17, 'x');
    std::vector<std::string> many;
    many.reserve(20000);
    for (int i = 0; i < 20000; ++i) // some 1.8 MB of short lines
        many.push_back(std::to_string(i) + std::string(80, 'm'));
    const struct {
        const char* what;
        std::vector<std::string> lines;
        // A final newline ends the last line and starts no new one. A row with false here must not
        // end in an empty line: {"a", ""} would write "a\n", the same text as {"a"} with true.
        bool lastNewline;
    } rows[] = {
        {"empty", {}, false},
        {"one line without a newline", {"abc"}, false},
        {"empty lines", {"", "a", "", ""}, true},
        {"a line longer than three reads", {"a", longLine, "b"}, true},
        {"the long line last, without a newline", {"a", longLine}, false},
        {"a line ending exactly at a read", {std::string(kRead - 1, 'e'), "f"}, true},
        {"many short lines", many, true},
    };
    TempDir folder;
    for (const auto& row : rows) {
        std::string text;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            text += row.lines[i];
            if (i + 1 < row.lines.size() || row.lastNewline)
                text += '\n';
            longest = std::max(longest, row.lines[i].size() + 1);
        }
        const std::string path = folder.path + "/lines";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

        // A new reader for each row, so that Capacity reflects this row's lines alone.
        LineReader reader;
        ASSERT_TRUE(reader.Open(AT_FDCWD, path.c_str())) << row.what;
        std::vector<std::string> read;
        for (std::string_view line; reader.Next(line);)
            read.emplace_back(line);
        // The loop ends whenever Next gives false; this tells the end of the file from a failed
        // read.
        EXPECT_FALSE(reader.Failed()) << row.what;
        EXPECT_EQ(read, row.lines) << row.what;
        // With a longest line of up to a quarter of kRead the limit is kRead itself. For longLine,
        // longest is 3 * kRead + 18, which allows about 6.5 * kRead.
        EXPECT_LE(reader.Capacity(), std::max(kRead, 2 * (longest + kRead / 4))) << row.what;
    }
    LineReader missing;
    EXPECT_FALSE(missing.Open(AT_FDCWD, (folder.path + "/missing").c_str()));
    std::string_view line;
    // After a failed Open, Next must report no line.
    EXPECT_FALSE(missing.Next(line));
}

} // namespace
