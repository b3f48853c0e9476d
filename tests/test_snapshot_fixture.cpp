// The snapshot on process trees laid out like /proc: the cases a live system will not show
// on demand.
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const ProcessRecord& record) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < record.nModuleCount; ++i)
        out.emplace_back(record.pModules[i].strPath);
    return out;
}

// The result points into the snapshot's own array, so it must not be used after Release. An id
// that is not listed gives null.
const ProcessRecord* Find(const ProcessSnapshot& snapshot, DWORD id) {
    for (DWORD i = 0; i < snapshot.nCount; ++i)
        if (snapshot.pRecords[i].dwProcessId == id)
            return &snapshot.pRecords[i];
    return nullptr;
}

// A file is listed when it is mapped executable from a real path, once, at its first address. Of
// the twelve lines here five remain: the locale archive is not executable, three entries have no
// file path, the memfd is no file on disk, and two are repeats.
TEST(SnapshotFixture, LoadedFilesInAddressOrderExecutableFirst) {
    FixtureTree tree;
    const std::string maps =
        ExecLine(0x1000, "/usr/bin/app") + // the executable
        "7f0000000000-7f0000100000 r--p 00000000 08:01 7 /usr/lib/locale/locale-archive\n" +
        ExecLine(0x7f0000200000, "/usr/lib/libz.so.1") +
        "7f0000300000-7f0000301000 r-xp 00000000 00:00 0 [vdso]\n" +
        "7f0000302000-7f0000303000 rw-p 00000000 00:00 0 [heap]\n" +
        "7f0000304000-7f0000305000 r-xp 00000000 00:00 0 \n" +
        ExecLine(0x7f0000400000, "/memfd:jit (deleted)") +
        ExecLine(0x7f0000500000, "/usr/lib/libc.so.6") +
        ExecLine(0x7f0000600000, "/usr/lib/libz.so.1") + // again: listed once, where first seen
        ExecLine(0x7f0000700000, "/usr/bin/app") +       // the executable again
        ExecLine(0x7f0000800000, "/tmp/old lib.so (deleted)") +
        ExecLine(0x7f0000900000, "/tmp/new\\012line.so");
    tree.AddProcess(42, "/usr/bin/app", maps.c_str());

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ASSERT_EQ(snapshot.nCount, 1u);
    const ProcessRecord& record = snapshot.pRecords[0];
    EXPECT_EQ(record.dwProcessId, 42u);
    // The doubled backslash puts the four characters \012 into the maps text, which is how the
    // kernel writes a newline in a path; the record must hold the real newline. A deleted file
    // keeps its suffix.
    EXPECT_EQ(Paths(record),
              (std::vector<std::string>{"/usr/bin/app", "/usr/lib/libz.so.1", "/usr/lib/libc.so.6",
                                        "/tmp/old lib.so (deleted)", "/tmp/new\nline.so"}));
    EXPECT_EQ(record.strName, "app");
    EXPECT_EQ(record.strPath, "/usr/bin/app");
    EXPECT_EQ(record.pModules[1].strFileName, "libz.so.1");
    EXPECT_EQ(record.pModules[3].strFileName, "old lib.so (deleted)");
}

// Name and path come from the process's executable link, not from its maps: the maps given here
// name only the library.
TEST(SnapshotFixture, NamesFromTheFirstFile) {
    FixtureTree tree;
    const std::string lib = ExecLine(0x7f0000000000, "/usr/lib/libshared.so");
    tree.AddProcess(10, "noslash", lib.c_str());     // no '/': no name, path kept
    tree.AddProcess(11, "/usr/bin/", lib.c_str());   // ends with '/': empty name
    tree.AddProcess(12, "", lib.c_str());            // exe unreadable
    tree.AddProcess(13, "/usr/bin/nomaps", nullptr); // maps unreadable
    tree.AddProcess(14, "/usr/bin/b", lib.c_str());
    tree.AddProcess(15, "/usr/bin/c", lib.c_str());

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ASSERT_EQ(snapshot.nCount, 6u);

    const ProcessRecord* noSlash = Find(snapshot, 10);
    // The executable takes the first place although no maps line mentions it, and the library
    // follows, which makes two.
    ASSERT_EQ(noSlash->nModuleCount, 2u);
    EXPECT_EQ(noSlash->strName, "");
    EXPECT_EQ(noSlash->strPath, "noslash");

    const ProcessRecord* trailing = Find(snapshot, 11);
    EXPECT_EQ(trailing->strName, "");
    EXPECT_EQ(trailing->strPath, "/usr/bin/");

    // Either source being unreadable empties the whole record, but the process stays listed.
    // Process 12 loses the library its maps do show, and process 13 loses the path its link does
    // give.
    for (DWORD unreadable : {12u, 13u}) {
        const ProcessRecord* record = Find(snapshot, unreadable);
        ASSERT_NE(record, nullptr) << unreadable;
        EXPECT_EQ(record->nModuleCount, 0u);
        EXPECT_EQ(record->pModules, nullptr);
        EXPECT_TRUE(record->strName.IsEmpty());
        EXPECT_TRUE(record->strPath.IsEmpty());
    }

    // The same library in several processes is in each of their records.
    for (DWORD id : {14u, 15u})
        EXPECT_EQ(Paths(*Find(snapshot, id)).back(), "/usr/lib/libshared.so") << id;
}

TEST(SnapshotFixture, LimitsOfProcessesAndFiles) {
    FixtureTree tree;
    // With the executable this makes kMaxModules + 51 different files, so the last 51 must be cut
    // off.
    std::string many = ExecLine(0x1000, "/usr/bin/big");
    for (unsigned i = 0; i < kMaxModules + 50; ++i)
        many += ExecLine(0x7f0000000000ul + i * 0x10000ul, "/usr/lib/l" + std::to_string(i));
    tree.AddProcess(5, "/usr/bin/big", many.c_str());
    // Ids written out of order: the snapshot takes the lowest ones, ascending, as /proc
    // lists them.
    for (unsigned id = kMaxProcesses + 100; id >= 6; --id)
        tree.AddProcess(id, "/usr/bin/p", nullptr);
    // Id 3 is written last yet must come first, and 4 is left out. In all kMaxProcesses + 97
    // processes exist, 97 more than fit.
    tree.AddProcess(3, "/usr/bin/p", nullptr);

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ASSERT_EQ(snapshot.nCount, kMaxProcesses);
    EXPECT_EQ(snapshot.pRecords[0].dwProcessId, 3u);
    EXPECT_EQ(snapshot.pRecords[1].dwProcessId, 5u);
    // From index 1 on, the id is the index plus 4: index 1 holds 5, index 2 holds 6, and the last
    // index holds kMaxProcesses + 3.
    EXPECT_EQ(snapshot.pRecords[kMaxProcesses - 1].dwProcessId,
              kMaxProcesses + 3); // 3, 5, 6, 7, ...

    const ProcessRecord& big = snapshot.pRecords[1];
    ASSERT_EQ(big.nModuleCount, kMaxModules);
    EXPECT_EQ(big.strPath, "/usr/bin/big");
    // Index 0 is the executable, so index 1 holds l0 and the last index, kMaxModules - 1, holds
    // the library numbered kMaxModules - 2.
    EXPECT_EQ(big.pModules[kMaxModules - 1].strPath,
              ("/usr/lib/l" + std::to_string(kMaxModules - 2)).c_str());
}

TEST(SnapshotFixture, UnreadableRootGivesAFailureAndNoArray) {
    FixtureTree tree;
    SetProcessRoot(tree.root() + "/missing");
    ProcessRecord* records = nullptr;
    // Starts at a value other than zero, so the check below shows that a failed call resets the
    // count itself.
    DWORD count = 7;
    EXPECT_EQ(CProcessTools().BuildProcessList(records, count), -1);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
}

// Release must work on a snapshot never filled, on a filled one and on one already released,
// leaving a null array and a zero count.
TEST(SnapshotFixture, ReleaseEmptiesAndCanRepeat) {
    FixtureTree tree;
    tree.AddProcess(1, "/sbin/init", ExecLine(0x1000, "/sbin/init").c_str());
    ProcessSnapshot snapshot;
    snapshot.Release(); // nothing taken yet
    CProcessTools().BuildProcessList(snapshot);
    EXPECT_EQ(snapshot.nCount, 1u);
    snapshot.Release();
    EXPECT_EQ(snapshot.pRecords, nullptr);
    EXPECT_EQ(snapshot.nCount, 0u);
    snapshot.Release();
}

// The name is what follows the last slash, and may be empty. A path without a slash gives -1 and
// leaves the output as it was.
TEST(ExtractFileName, Table) {
    const struct {
        const char* path;
        short status;
        const char* name;
    } rows[] = {
        {"/usr/lib/libc.so.6", 0, "libc.so.6"},
        {"/usr/bin/", 0, ""},
        {"/", 0, ""},
        {"relative", -1, "unchanged"},
        {"", -1, "unchanged"},
        {"/opt/程序/应用 (deleted)", 0, "应用 (deleted)"},
    };
    for (const auto& row : rows) {
        // Set afresh for each row: the rows with status -1 expect this very text back, which
        // proves that nothing was written.
        CString name("unchanged");
        EXPECT_EQ(CProcessTools().ExtractFileName(row.path, name), row.status) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }
}

} // namespace
