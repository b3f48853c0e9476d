// The snapshot on process trees laid out like /proc: the cases a live system will not show
// on demand.
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "snapshot/SnapshotBound.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const ProcessRecord& record) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < record.nModuleCount; ++i)
        out.emplace_back(record.pModules[i].strPath);
    return out;
}

TEST(SnapshotFixture, LoadedFilesInAddressOrderExecutableFirst) {
    FixtureTree tree;
    const std::string maps =
        ExecLine(0x1000, "/usr/lib/ld.so") +
        "7f0000000000-7f0000100000 r--p 00000000 08:01 7 /usr/lib/locale/locale-archive\n" +
        ExecLine(0x7f0000100000, "/usr/bin/app") + // the executable, though not mapped first
        ExecLine(0x7f0000200000, "/usr/lib/libz.so.1") +
        "7f0000300000-7f0000301000 r-xp 00000000 00:00 0 [vdso]\n" +
        "7f0000302000-7f0000303000 rw-p 00000000 00:00 0 [heap]\n" +
        "7f0000304000-7f0000305000 r-xp 00000000 00:00 0 \n" +
        ExecLine(0x7f0000400000, "/memfd:jit (deleted)") +
        ExecLine(0x7f0000500000, "/usr/lib/libc.so.6") +
        ExecLine(0x7f0000600000, "/usr/lib/libz.so.1") + // again: listed once, where first seen
        ExecLine(0x7f0000700000, "/usr/bin/app") +       // the executable again
        ExecLine(0x7f0000800000, "/tmp/old lib.so (deleted)") +
        // The kernel's escape for a newline, for two files: without their mappings' links to
        // tell the names apart both are decoded, and still two files.
        ExecLine(0x7f0000900000, "/tmp/new\\012line.so", 500) +
        ExecLine(0x7f0000a00000, "/tmp/new\\012line.so", 501);
    tree.AddProcess(42, "/usr/bin/app", maps.c_str());

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ASSERT_EQ(snapshot.nCount, 1u);
    const ProcessRecord& record = snapshot.pRecords[0];
    EXPECT_EQ(record.dwProcessId, 42u);
    EXPECT_EQ(Paths(record),
              (std::vector<std::string>{"/usr/bin/app", "/usr/lib/ld.so", "/usr/lib/libz.so.1",
                                        "/memfd:jit (deleted)", "/usr/lib/libc.so.6",
                                        "/tmp/old lib.so (deleted)", "/tmp/new\nline.so",
                                        "/tmp/new\nline.so"}));
    EXPECT_EQ(record.strName, "app");
    EXPECT_EQ(record.strPath, "/usr/bin/app");
    EXPECT_EQ(record.pModules[2].strFileName, "libz.so.1");
    EXPECT_EQ(record.pModules[3].strFileName, "memfd:jit (deleted)");
    EXPECT_EQ(record.pModules[5].strFileName, "old lib.so (deleted)");

    // Each file's identity and its first mapping, as maps gave them.
    const struct {
        unsigned long start;
        unsigned long inode;
        bool deleted;
    } expected[] = {
        {0x7f0000100000, InodeOf("/usr/bin/app"), false},
        {0x1000, InodeOf("/usr/lib/ld.so"), false},
        {0x7f0000200000, InodeOf("/usr/lib/libz.so.1"), false},
        {0x7f0000400000, InodeOf("/memfd:jit (deleted)"), false}, // never deleted from disk
        {0x7f0000500000, InodeOf("/usr/lib/libc.so.6"), false},
        {0x7f0000800000, InodeOf("/tmp/old lib.so (deleted)"), true},
        {0x7f0000900000, 500, false},
        {0x7f0000a00000, 501, false},
    };
    for (DWORD i = 0; i < record.nModuleCount; ++i) {
        const ModuleRecord& module = record.pModules[i];
        EXPECT_EQ(module.mapping.ullStart, expected[i].start) << i;
        EXPECT_EQ(module.mapping.ullEnd, expected[i].start + 0x1000) << i;
        EXPECT_EQ(module.mapping.ullDevice, makedev(8, 1)) << i;
        EXPECT_EQ(module.mapping.ullInode, expected[i].inode) << i;
        EXPECT_EQ(module.bDeleted != FALSE, expected[i].deleted) << i;
    }
}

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

    const ProcessRecord* noSlash = snapshot.Find(10);
    ASSERT_EQ(noSlash->nModuleCount, 2u);
    EXPECT_EQ(noSlash->strName, "");
    EXPECT_EQ(noSlash->strPath, "noslash");

    const ProcessRecord* trailing = snapshot.Find(11);
    EXPECT_EQ(trailing->strName, "");
    EXPECT_EQ(trailing->strPath, "/usr/bin/");

    for (DWORD unreadable : {12u, 13u}) {
        const ProcessRecord* record = snapshot.Find(unreadable);
        ASSERT_NE(record, nullptr) << unreadable;
        EXPECT_EQ(record->nModuleCount, 0u);
        EXPECT_EQ(record->pModules, nullptr);
        EXPECT_TRUE(record->strName.IsEmpty());
        EXPECT_TRUE(record->strPath.IsEmpty());
    }

    // The same library in several processes is in each of their records.
    for (DWORD id : {14u, 15u})
        EXPECT_EQ(Paths(*snapshot.Find(id)).back(), "/usr/lib/libshared.so") << id;
}

// Beyond the 1,024 that a first buffer holds: every process and every file, in order.
TEST(SnapshotFixture, EveryProcessAndEveryFile) {
    constexpr unsigned kMany = 1100;
    FixtureTree tree;
    std::string many = ExecLine(0x1000, "/usr/bin/big");
    for (unsigned i = 0; i < kMany; ++i)
        many += ExecLine(0x7f0000000000ul + i * 0x10000ul, "/usr/lib/l" + std::to_string(i));
    tree.AddProcess(5, "/usr/bin/big", many.c_str());
    // Ids written out of order: the snapshot lists them ascending, as /proc does.
    for (unsigned id = kMany + 100; id >= 6; --id)
        tree.AddProcess(id, "/usr/bin/p", nullptr);
    tree.AddProcess(3, "/usr/bin/p", nullptr);

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    ASSERT_EQ(snapshot.nCount, kMany + 100 - 6 + 1 + 2);
    for (DWORD i = 0; i < snapshot.nCount; ++i)
        ASSERT_EQ(snapshot.pRecords[i].dwProcessId, i < 2 ? 3 + 2 * i : i + 4) << i;

    const ProcessRecord& big = snapshot.pRecords[1];
    ASSERT_EQ(big.nModuleCount, kMany + 1);
    EXPECT_EQ(big.strPath, "/usr/bin/big");
    for (unsigned i = 0; i < kMany; ++i)
        ASSERT_EQ(big.pModules[i + 1].strPath, ("/usr/lib/l" + std::to_string(i)).c_str());
}

// The start time is field 22 of `stat`, after a name that may hold spaces and parentheses.
TEST(SnapshotFixture, StartTimes) {
    FixtureTree tree;
    const auto stat = [](unsigned id, const std::string& name, const std::string& start) {
        return std::to_string(id) + " (" + name +
               ") S 1 42 42 0 -1 4194304 100 0 0 0 5 3 0 0 20 0 1 0 " + start +
               " 1000 250 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
    };
    const struct {
        unsigned id;
        std::string text;
        ULONGLONG startTime; // 0: not read
    } rows[] = {
        {20, stat(20, "app", "12345"), 12345},
        {21, stat(21, "a) S 1 2 (b", "777"), 777},
        {22, stat(22, "big", "18446744073709551615"), 18446744073709551615ull},
        {23, "23 (cut) S 1 42 42 0", 0},
        {24, stat(24, "app", "12x"), 0},
        {25, stat(25, "app", "-5"), 0},
        {26, "", 0},
    };
    const std::string exe = ExecLine(0x1000, "/usr/bin/app");
    for (const auto& row : rows) {
        tree.AddProcess(row.id, "/usr/bin/app", exe.c_str());
        tree.AddFile(row.id, "stat", row.text);
    }
    // Like a kernel thread: a start time, but no files, so no row to end and nothing read.
    tree.AddProcess(27, "", nullptr);
    tree.AddFile(27, "stat", stat(27, "kthread", "99"));

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    for (const auto& row : rows) {
        const ProcessRecord* record = snapshot.Find(row.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ullStartTime, row.startTime) << row.text;
        EXPECT_EQ(record->strName, "app");
    }
    EXPECT_EQ(snapshot.Find(27)->ullStartTime, 0u);
    EXPECT_EQ(snapshot.Find(27)->nModuleCount, 0u);
}

// On btrfs, maps shows the file system's one device for all its subvolumes, each numbering its
// inodes from 256, so two unrelated files can show one identity there. A mapping's entry
// under map_files names the mapped file itself, whose own identity tells them apart. Here the
// entries are links to files of the test's: the chosen file, another one, or none.
TEST(SnapshotFixture, AMappedFilesOwnIdentityConfirmsOrRefutesAMatch) {
    TempDir folder;
    const std::string chosen = folder.path + "/chosen.so", other = folder.path + "/other.so";
    for (const std::string& path : {chosen, other})
        std::ofstream(path) << std::string(4096, 'x');
    FILEIDENTITY file;
    ASSERT_TRUE(GetFileIdentity(chosen.c_str(), &file));
    if (!file.HasOwn())
        GTEST_SKIP() << "reading a mapping's own identity takes root";

    FixtureTree tree;
    const std::string exe = ExecLine(0x400000, "/usr/bin/app");
    const struct {
        unsigned id;
        std::string path;    // in maps, with the chosen file's identity there
        ULONGLONG inode;     // in maps
        std::string ownFile; // what the mapping's own entry names; empty: no entry
        bool loaded;
        bool stale;
    } rows[] = {
        {20, "/usr/lib/libx.so", file.ullInode, chosen, true, false},
        {21, "/usr/lib/libx.so", file.ullInode, other, false, false},      // another subvolume's
        {22, "/usr/lib/libx.so", file.ullInode, "", true, false},          // maps decides
        {23, "/usr/lib/libx.so", file.ullInode + 1, chosen, false, false}, // never on one alone
        // "lib (deleted)" in the process's root is the chosen file (a second link to it):
        // stale only where the mapping is another file.
        {24, "/data/lib (deleted)", file.ullInode, chosen, true, false},
        {25, "/data/lib (deleted)", file.ullInode, other, false, true},
    };
    for (const auto& row : rows) {
        tree.AddProcess(row.id, "/usr/bin/app",
                        (exe + ExecLine(0x1000, row.path, row.inode, file.ullDevice)).c_str());
        if (!row.ownFile.empty())
            tree.AddLink(row.id, "map_files/1000-2000", row.ownFile);
        const std::filesystem::path data =
            std::filesystem::path(tree.root()) / std::to_string(row.id) / "root/data";
        std::filesystem::create_directories(data);
        std::filesystem::create_hard_link(chosen, data / "lib (deleted)");
    }

    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    CProcessTools tools;
    for (const auto& row : rows) {
        const ProcessRecord* record = snapshot.Find(row.id);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->nModuleCount, 2u);
        EXPECT_EQ(tools.HasLoaded(*record, file) != FALSE, row.loaded) << row.id;
        EXPECT_EQ(tools.IsStaleFile(*record, 1) != FALSE, row.stale) << row.id;
    }
}

// A process whose folder, or whose maps, a user may not read is another user's: it is listed
// without files and counted. A kernel thread or a zombie has no executable, nothing to read,
// and is not counted.
TEST(SnapshotFixture, CountsTheProcessesThatAreNotOursToRead) {
    FixtureTree tree;
    ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
    const std::string app = ExecLine(0x400000, "/usr/bin/app");
    tree.AddProcess(1, "/usr/bin/app", app.c_str());
    tree.AddProcess(2, "", nullptr); // a kernel thread, or a zombie
    tree.AddProcess(3, "/usr/bin/app", app.c_str());
    tree.AddProcess(4, "/usr/bin/app", app.c_str());
    ASSERT_EQ(chmod((tree.root() + "/3").c_str(), 0), 0);
    ASSERT_EQ(chmod((tree.root() + "/4/maps").c_str(), 0), 0);
    const auto count = [] {
        ProcessSnapshot snapshot;
        if (CProcessTools().BuildProcessList(snapshot) != 0 || snapshot.nCount != 4)
            return 100;
        const bool listed = snapshot.pRecords[0].nModuleCount == 1 &&
                            snapshot.pRecords[2].nModuleCount == 0 &&
                            snapshot.pRecords[3].nModuleCount == 0;
        return listed ? static_cast<int>(snapshot.nUnreadable) : 101;
    };
    // Root may read them all: a copy of this process that becomes nobody looks.
    EXPECT_EQ(InChild([&] { return geteuid() == 0 && !BecomeNobody() ? 102 : count(); }), 2);
}

TEST(SnapshotFixture, UnreadableRootGivesAFailureAndNoArray) {
    FixtureTree tree;
    SetProcessRoot(tree.root() + "/missing");
    ProcessRecord* records = nullptr;
    DWORD count = 7;
    EXPECT_EQ(CProcessTools().BuildProcessList(records, count), -1);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
}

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

// However many processes map too much, a snapshot keeps within its budget by cutting the
// largest lists to one length as they come, the others whole; each keeps its executable first.
TEST(SnapshotBound, CutsTheLargestListsToOneLength) {
    const auto files = [](ProcessRecord& record, DWORD nFiles) {
        record.pModules = new ModuleRecord[nFiles + 1];
        record.nModuleCount = nFiles + 1;
        record.pModules[0].strPath = "/usr/bin/app";
        for (DWORD j = 1; j <= nFiles; ++j) {
            record.pModules[j].strFileName =
                CString(std::string(16, static_cast<char>('a' + j % 26)));
            record.pModules[j].strPath = "/lib/" + record.pModules[j].strFileName;
        }
    };
    const std::size_t file = LoadedFileCost(21, 16);
    const DWORD sizes[] = {2, 3, 40, 40, 1};
    ProcessRecord records[std::size(sizes)];
    CSnapshotBound bound(std::size(sizes), 20 * file);
    for (DWORD i = 0; i < std::size(sizes); ++i) {
        files(records[i], sizes[i]);
        bound.Add(records, i + 1);
    }
    const DWORD kept[] = {2, 3, 7, 7, 1}; // 2 + 3 + 1 + 7 * 2 files of the 20 the budget holds
    std::size_t total = 0;
    for (DWORD i = 0; i < std::size(sizes); ++i) {
        EXPECT_EQ(records[i].nModuleCount, kept[i] + 1) << i;
        EXPECT_EQ(records[i].bListCut != FALSE, kept[i] < sizes[i]) << i;
        EXPECT_EQ(records[i].pModules[0].strPath, "/usr/bin/app") << i;
        total += ListCost(records[i]);
    }
    EXPECT_LE(total, 20 * file);
}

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
        CString name("unchanged");
        EXPECT_EQ(CProcessTools().ExtractFileName(row.path, name), row.status) << row.path;
        EXPECT_EQ(name, row.name) << row.path;
    }
}

} // namespace
