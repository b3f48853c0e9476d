// What a process of an ordinary user can map to stall or swell the reader, and where the paths
// it maps may lead: real processes of the test program, run as nobody, read as root reads them,
// here and through the privileged helper.
#include "platform/FileIdentity.h"
#include "platform/PrivilegedHelper.h"
#include "platform/ProcessStatus.h"
#include "platform/linux/LoadedFileList.h"
#include "platform/linux/ProcessFiles.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLineRun.h"
#include "tests/support/RunningHelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test program and its library in a folder that nobody may enter.
struct NobodysProgram : PrivateTestProgram {
    NobodysProgram() { chmod(folder.path.c_str(), 0755); }
};

// The program started with these arguments, as nobody where the test runs as root.
ChildProcess StartAsNobody(std::vector<std::string> argv) {
    if (geteuid() != 0)
        return ChildProcess(std::move(argv));
    return ChildProcess(std::move(argv), [] { return BecomeNobody(); });
}

// The files `count` of which a folder holds, named so that they sort as numbered.
std::string Numbered(const std::string& stem, int i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i);
    return stem + number;
}

const ProcessRecord* Read(ProcessSnapshot& snapshot, pid_t pid) {
    snapshot.Release();
    if (CProcessTools().BuildProcessList(snapshot) != 0)
        return nullptr;
    return snapshot.Find(static_cast<DWORD>(pid));
}

std::vector<const ModuleRecord*> FilesUnder(const ProcessRecord& record,
                                            const std::string& folder) {
    std::vector<const ModuleRecord*> files;
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        if (record.pModules[j].strPath.View().starts_with(folder + "/"))
            files.push_back(&record.pModules[j]);
    return files;
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Hard links of one file under many names, one of them mapped three times: each name is one
// loaded file, all of one identity, their folder kept once; who loaded it names the process
// once.
TEST(HostileProcess, ManyNamesOfOneFileAreReadOnceEach) {
    NobodysProgram copy;
    const std::string links = copy.folder.path + "/links";
    fs::create_directory(links);
    const std::string stem = links + "/" + std::string(230, 'n');
    constexpr int kNames = 2000;
    std::ofstream(Numbered(stem, 0)) << std::string(4096, 'x');
    for (int i = 1; i < kNames; ++i)
        fs::create_hard_link(Numbered(stem, 0), Numbered(stem, i));
    ChildProcess child = StartAsNobody(
        {copy.program, "--repeat", "3", Numbered(stem, 0), "--repeat", "1", "--folder", links});
    ASSERT_TRUE(child.WaitForMapping(Numbered(std::string(230, 'n'), kNames - 1)));

    ProcessSnapshot snapshot;
    const ProcessRecord* record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->bListCut);
    const std::vector<const ModuleRecord*> files = FilesUnder(*record, links);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kNames));
    std::set<std::string> names;
    for (const ModuleRecord* file : files) {
        names.insert(std::string(file->strPath.View()));
        EXPECT_TRUE(
            file->mapping.IsSameFile(files[0]->mapping.ullDevice, files[0]->mapping.ullInode));
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kNames));

    // The program's folder, the links', the system's libraries': a folder is kept once.
    ProcessFiles read;
    ReadProcessFiles(static_cast<DWORD>(child.pid()), read);
    ASSERT_TRUE(read.bListed);
    EXPECT_LE(read.files.FolderCount(), 4u);
    EXPECT_EQ(read.files.Count(), record->nModuleCount);

    const Answer who = Kovalin({"--who-loaded", Numbered(stem, 7)});
    EXPECT_EQ(who.status, 0) << who.err;
    EXPECT_EQ(who.out, std::to_string(child.pid()) + "\tkovalin_testprog\t" + copy.program + "\n");
}

// Files under paths of 3,800 bytes, more than a list holds: the list is cut after the files it
// holds, its executable first; the command line says so on standard error and in JSON and
// gives what it kept, and the window's snapshot holds the same through the helper, which it
// keeps.
TEST(HostileProcess, MoreFilesThanAListHoldsAreCutAndSaid) {
    NobodysProgram copy;
    std::string deep = copy.folder.path;
    for (char c = 'a'; c < 'a' + 15; ++c)
        deep += "/" + std::string(250, c);
    fs::create_directories(deep);
    constexpr int kFiles = 4500; // a list holds some 4,200 of them
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(Numbered(deep + "/f", i)) << 'x';
    ChildProcess child = StartAsNobody({copy.program, "--folder", deep});
    ASSERT_TRUE(child.WaitForMapping(Numbered("/f", kFiles - 1)));
    const std::string pid = std::to_string(child.pid());

    ProcessSnapshot snapshot;
    const ProcessRecord* record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->bListCut);
    EXPECT_EQ(record->strPath, copy.program.c_str());
    const std::size_t kept = FilesUnder(*record, deep).size();
    EXPECT_GT(kept, 4000u);
    EXPECT_LT(kept, static_cast<std::size_t>(kFiles));
    const std::string listed = std::to_string(record->nModuleCount);

    const Answer list = Kovalin({"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(pid + "\tkovalin_testprog\t"), std::string::npos);
    EXPECT_NE(list.err.find("kovalin: 进程 " + pid +
                            " (kovalin_testprog) 加载的文件太多, 只列出了前 " + listed + " 个\n"),
              std::string::npos)
        << list.err;
    const Answer json = Kovalin({"--list", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"lists_cut\": [\n{\"pid\": " + pid +
                            ", \"name\": \"kovalin_testprog\", \"files_listed\": " + listed + "}"),
              std::string::npos)
        << json.out.substr(json.out.size() - std::min<std::size_t>(json.out.size(), 300));
    const Answer loaded = Kovalin({"--loaded", pid});
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(Lines(loaded.out), static_cast<int>(record->nModuleCount));

    if (geteuid() != 0)
        return; // the helper runs as root
    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    ProcessSnapshot through;
    const ProcessRecord* helped = Read(through, child.pid());
    ASSERT_NE(helped, nullptr);
    EXPECT_TRUE(helped->bListCut);
    EXPECT_EQ(helped->nModuleCount, record->nModuleCount);
    EXPECT_TRUE(IsPrivilegedHelperRunning());
}

// A library loaded from memory is a loaded file under the kernel's name for it, found by its
// identity (through the process's descriptor of it), and never a restart hint.
TEST(HostileProcess, CodeLoadedFromMemoryIsListedAndFound) {
    ChildProcess child = StartAsNobody({TestProgramPath(), "--memfd", TestLibraryPath()});
    const std::string name = "memfd:libkovalin_testlib.so (deleted)";
    ASSERT_TRUE(child.WaitForMapping("/" + name));
    ProcessSnapshot snapshot;
    const ProcessRecord* record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    DWORD memory = 0;
    while (memory < record->nModuleCount &&
           record->pModules[memory].strPath != ("/" + name).c_str())
        ++memory;
    ASSERT_LT(memory, record->nModuleCount);
    EXPECT_EQ(record->pModules[memory].strFileName, name.c_str());
    EXPECT_FALSE(record->pModules[memory].bDeleted);
    CProcessTools tools;
    EXPECT_EQ(tools.CountStaleFiles(*record), 0u);

    std::string descriptor;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child.pid()) + "/fd"))
        if (std::error_code ignored;
            fs::read_symlink(entry, ignored).string().starts_with("/memfd:"))
            descriptor = entry.path();
    ASSERT_FALSE(descriptor.empty());
    FILEIDENTITY identity;
    ASSERT_TRUE(GetFileIdentity(descriptor.c_str(), &identity));
    EXPECT_TRUE(tools.IsSameFile(*record, memory, identity));
    const Answer who = Kovalin({"--who-loaded", descriptor});
    EXPECT_EQ(who.status, 0) << who.err;
    EXPECT_NE(who.out.find(std::to_string(child.pid()) + "\t"), std::string::npos);
    const Answer stale = Kovalin({"--stale"});
    EXPECT_EQ(stale.out.find(std::to_string(child.pid()) + "\t"), std::string::npos);
}

// In a chroot a process names its files from its root, while maps gives them as ours: a library
// whose own name ends with the kernel's mark, still there, is no restart hint, and one deleted
// is one; here and through the helper alike.
TEST(HostileProcess, ALibraryNamedAsDeletedInAChrootIsNoRestartHint) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a chroot takes root";
    TempDir root;
    fs::create_directory(root.path + "/lib");
    const std::string named = root.path + "/lib/libnamed.so (deleted)";
    const std::string gone = root.path + "/lib/libgone.so";
    std::ofstream(named) << std::string(4096, 'n');
    std::ofstream(gone) << std::string(4096, 'g');
    ChildProcess child({TestProgramPath(), named, gone, "--chroot", root.path});
    ASSERT_TRUE(child.WaitForMapping("/libgone.so"));
    ASSERT_EQ(unlink(gone.c_str()), 0);
    ASSERT_TRUE(child.WaitForMapping("/libgone.so (deleted)"));

    const auto stale = [&](const ProcessRecord& record) {
        std::vector<std::string> files;
        for (DWORD j = 0; j < record.nModuleCount; ++j)
            if (CProcessTools().IsStaleFile(record, j))
                files.emplace_back(record.pModules[j].strFileName);
        return files;
    };
    ProcessSnapshot snapshot;
    const ProcessRecord* record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(stale(*record), std::vector<std::string>{"libgone.so (deleted)"});

    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(stale(*record), std::vector<std::string>{"libgone.so (deleted)"});
    EXPECT_TRUE(IsPrivilegedHelperRunning());
}

// A user's process in namespaces of its own maps a file of its own, then makes the path it
// mapped it at lead, through a link and a mount of the host's root, into a folder only root
// may enter, where a second name of that very file stands. Looked up as the process sees the
// path, with root's rights, it is the mapped file; the helper looks it up with its owner's
// and finds nothing there: it tells nothing of what lies where its owner may not go.
TEST(HostileProcess, ALinkIntoTheHostLeadsTheHelperNowhere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    NobodysProgram copy;
    TempDir work;
    chmod(work.path.c_str(), 0755);
    const std::string jail = work.path + "/jail", links = work.path + "/links";
    const std::string secret = work.path + "/secret";
    for (const std::string& folder : {jail + "/host", jail + "/inner/sub", links, secret})
        fs::create_directories(folder);
    chmod(secret.c_str(), 0700);
    const std::string mapped = jail + "/inner/sub/lib.so (deleted)";
    std::ofstream(mapped) << std::string(4096, 'm');
    chmod(mapped.c_str(), 0644);
    fs::create_hard_link(mapped, secret + "/lib.so (deleted)");
    fs::create_directory_symlink("/host" + secret, links + "/sub");

    ChildProcess child =
        StartAsNobody({copy.program, "--user-namespace", "--bind", "/", jail + "/host", mapped,
                       "--bind", links, jail + "/inner", "--chroot", jail});
    if (!child.WaitForMapping("/lib.so (deleted)")) {
        const int status = child.Wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 7)
            GTEST_SKIP() << "no user namespace for a user here";
        FAIL() << "the test program did not start: " << status;
    }
    ProcessSnapshot snapshot;
    const ProcessRecord* record = Read(snapshot, child.pid());
    ASSERT_NE(record, nullptr);
    const ModuleRecord* library = nullptr;
    for (DWORD j = 0; j < record->nModuleCount; ++j)
        if (record->pModules[j].strFileName == "lib.so (deleted)")
            library = &record->pModules[j];
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->bDeleted);
    // The way is there, for whoever may take it.
    ASSERT_TRUE(IsFileAtPathMapped(static_cast<DWORD>(child.pid()), library->strPath.View(),
                                   library->mapping, false));

    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    BOOL bThere = TRUE;
    ASSERT_TRUE(HelperIsFileAtItsPath(static_cast<DWORD>(child.pid()), library->mapping, &bThere));
    EXPECT_FALSE(bThere);
    // What the helper opens is the process's own file, through its mapping.
    int fd = -1;
    CopyResult why;
    ASSERT_TRUE(HelperOpenFile(static_cast<DWORD>(child.pid()), library->mapping, &fd, &why));
    ASSERT_GE(fd, 0);
    struct stat opened {
    }, own{};
    EXPECT_EQ(fstat(fd, &opened), 0);
    close(fd);
    ASSERT_EQ(stat(mapped.c_str(), &own), 0);
    EXPECT_EQ(opened.st_ino, own.st_ino);
}

} // namespace
