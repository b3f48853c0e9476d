// Loaded files held against the package that installed them: a small package this test builds
// with dpkg-deb and installs (a program and its libraries), processes that map its files and
// unpackaged copies of them, and the package, its diversion and every file removed afterwards
// however the tests went.
#include "app/CommandLine.h"
#include "platform/PrivilegedHelper.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLineRun.h"
#include "tests/support/Files.h"
#include "tests/support/RunningHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackage = "kovalin-verify-test";
constexpr const char* kVersion = "1.0-1";
// Where the package installs its files, and where the test puts files no package installed.
const std::string kFolder = "/usr/lib/kovalin-verify-test";
const std::string kMergedFolder = "/lib/kovalin-verify-test-merged"; // dpkg records it so
const std::string kExtraFolder = "/usr/lib/kovalin-verify-test-extra";
const std::string kOptFolder = "/opt/kovalin-verify-test";
const std::string kDiverted = kFolder + "/libdiverted.so";

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A dpkg command, waiting while another program (a package manager, another run of these
// tests) holds dpkg's lock: dpkg itself gives up at once.
int Dpkg(const std::string& command) {
    const TempDir folder;
    const std::string said = folder.path + "/said";
    std::string line = command;
    line.append(" 2>'").append(said).append("'");
    for (int attempt = 0;; ++attempt) {
        const int status = Shell(line);
        std::ifstream err(said);
        const std::string text((std::istreambuf_iterator<char>(err)), {});
        if (status == 0 || attempt == 300 || text.find("lock") == std::string::npos)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Whatever an earlier run left, and what this one made: the package, its diversion, the
// unpackaged files.
void RemoveEverything() {
    Shell("rm -f '" + kDiverted + "'");
    Dpkg(std::string("dpkg --purge ") + kPackage + " >/dev/null");
    Dpkg("dpkg-divert --local --rename --remove '" + kDiverted + "' >/dev/null");
    for (const std::string& folder :
         {kFolder, std::string("/usr") + kMergedFolder, kExtraFolder, kOptFolder})
        fs::remove_all(folder);
}

// One verdict line of --verify: its fields after the id and the file.
struct Verdict {
    std::string verdict, package, version, detail;
    bool operator==(const Verdict&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Verdict& v) {
    return out << v.verdict << "\t" << v.package << "\t" << v.version << "\t" << v.detail;
}

// The verdicts of one process's files, by path.
std::map<std::string, Verdict> VerdictsOf(const std::string& out, pid_t pid) {
    std::map<std::string, Verdict> verdicts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 6 && fields[0] == std::to_string(pid))
            verdicts[fields[1]] = {fields[2], fields[3], fields[4], fields[5]};
    }
    return verdicts;
}

class Verify : public testing::Test {
public:
    static void SetUpTestSuite() {
        if (geteuid() != 0 || Shell("command -v dpkg-deb dpkg-divert >/dev/null") != 0)
            return;
        RemoveEverything();
        s_tree = new TempDir;
        const std::string root = s_tree->path + "/root";
        // The package: the test program, its library beside it (it finds it there), and
        // libraries to change, replace and divert; one recorded under /lib, which a merged
        // /usr makes /usr/lib.
        fs::create_directories(root + "/DEBIAN");
        fs::create_directories(root + kFolder);
        fs::create_directories(root + kMergedFolder);
        fs::copy_file(TestProgramPath(), root + kFolder + "/kovalin_testprog");
        fs::copy_file(TestLibraryPath(), root + kFolder + "/libkovalin_testlib.so");
        for (const char* name :
             {"libchanged.so", "libreplaced.so", "libdiverted.so", "libbound.so", "libresized.so"})
            fs::copy_file(TestLibraryPath(), root + kFolder + "/" + name);
        fs::copy_file(TestLibraryPath(), root + kMergedFolder + "/libmerged.so");
        // What it installs, counted as dpkg-gencontrol counts it: each file in whole KiB.
        std::uintmax_t nKiB = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                nKiB += (entry.file_size() + 1023) / 1024;
        std::ofstream(root + "/DEBIAN/control")
            << "Package: " << kPackage << "\nVersion: " << kVersion
            << "\nArchitecture: all\nMaintainer: Kovalin's tests <tests@kovalin.invalid>\n"
               "Installed-Size: "
            << nKiB << "\nDescription: what Kovalin's tests verify\n";
        const std::string deb = s_tree->path + "/package.deb";
        s_bInstalled =
            Shell("cd '" + root + "' && find usr lib -type f -exec md5sum {} + >DEBIAN/md5sums") ==
                0 &&
            Shell("dpkg-deb --root-owner-group --build '" + root + "' '" + deb + "' >/dev/null") ==
                0 &&
            // An administrator's file in place of the package's, which dpkg moves aside.
            Dpkg("dpkg-divert --local --rename --divert '" + kDiverted + ".distrib' --add '" +
                 kDiverted + "' >/dev/null") == 0 &&
            Dpkg("dpkg -i '" + deb + "' >/dev/null") == 0;
        if (!s_bInstalled)
            return;
        fs::create_directories(kExtraFolder);
        fs::create_directories(kOptFolder);
        for (const std::string& copy :
             {kDiverted, kExtraFolder + "/libsystem.so", kOptFolder + "/libopt.so"})
            fs::copy_file(TestLibraryPath(), copy, fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() {
        if (!s_tree)
            return;
        RemoveEverything();
        delete s_tree;
        s_tree = nullptr;
    }

protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "installing a package takes root";
        ASSERT_TRUE(s_bInstalled) << "the test package could not be built and installed";
    }

    static TempDir* s_tree;
    static bool s_bInstalled;
};

TempDir* Verify::s_tree = nullptr;
bool Verify::s_bInstalled = false;

// Every verdict of a process that maps the package's files, changed ones and copies of them
// elsewhere, as --verify gives them; its exit status says the code is suspect.
TEST_F(Verify, EachFileHeldAgainstItsPackage) {
    const std::string program = kFolder + "/kovalin_testprog";
    const std::string library = kFolder + "/libkovalin_testlib.so";
    const std::string changed = kFolder + "/libchanged.so";
    const std::string replaced = kFolder + "/libreplaced.so";
    const std::string merged = "/usr" + kMergedFolder + "/libmerged.so";
    ChildProcess child({program, kMergedFolder + "/libmerged.so", changed, replaced,
                        kDiverted + ".distrib", kDiverted, kExtraFolder + "/libsystem.so",
                        kOptFolder + "/libopt.so", "--memfd", library});
    ASSERT_TRUE(child.WaitForMapping("(deleted)"));
    // Another that runs nothing suspect: the package's files, one of them replaced after it
    // was loaded, an administrator's under /opt, code from memory.
    ChildProcess calm({program, replaced, kOptFolder + "/libopt.so", "--memfd", library});
    ASSERT_TRUE(calm.WaitForMapping("(deleted)"));
    const std::string pid = std::to_string(child.pid());

    // Before the change, the library is its package's: each file's sum is taken once a run,
    // and taken again once the file changed.
    Answer answer = Kovalin({"--verify", pid});
    EXPECT_EQ(VerdictsOf(answer.out, child.pid())[changed].verdict, "matches") << answer.out;
    std::ofstream(changed, std::ios::in | std::ios::out | std::ios::ate) << "changed in place";
    fs::copy_file(TestLibraryPath(), replaced + ".new");
    fs::rename(replaced + ".new", replaced);

    answer = Kovalin({"--verify", pid});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_SUSPECT) << answer.err;
    const std::map<std::string, Verdict> verdicts = VerdictsOf(answer.out, child.pid());
    const Verdict ours{"matches", kPackage, kVersion, "mapping"};
    const Verdict none{"no_package", "-", "-", "system"};
    const struct {
        std::string file;
        Verdict verdict;
    } rows[] = {
        {program, ours},
        {library, ours},
        {merged, ours}, // dpkg says /lib/..., the kernel /usr/lib/...
        {changed, {"differs", kPackage, kVersion, "mapping"}},
        {replaced + " (deleted)", {"stale", "-", "-", "-"}},
        {kDiverted + ".distrib", ours}, // the package's file, moved aside
        {kDiverted, none},              // the administrator's, diverted for it
        {kExtraFolder + "/libsystem.so", none},
        {kOptFolder + "/libopt.so", {"no_package", "-", "-", "local"}},
        {"/memfd:libkovalin_testlib.so (deleted)", {"no_file", "-", "-", "-"}},
    };
    for (const auto& row : rows) {
        const auto it = verdicts.find(row.file);
        ASSERT_NE(it, verdicts.end()) << row.file << " not in\n" << answer.out;
        EXPECT_EQ(it->second, row.verdict) << row.file;
    }
    // The system's own: libc, found by the path the kernel shows.
    bool bLibc = false;
    for (const auto& [file, verdict] : verdicts)
        if (file.ends_with("/libc.so.6"))
            bLibc = verdict.verdict == "matches" && verdict.package == "libc6";
    EXPECT_TRUE(bLibc) << answer.out;

    answer = Kovalin({"--verify", std::to_string(calm.pid())});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_OK) << answer.out;
    EXPECT_EQ(VerdictsOf(answer.out, calm.pid())[replaced + " (deleted)"].verdict, "stale");

    // Every process: this one among them, and the same status.
    answer = Kovalin({"--verify", "--json"});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_SUSPECT);
    EXPECT_NE(answer.out.find("{\"pid\": " + pid + ", "), std::string::npos);
    EXPECT_NE(answer.out.find("\"path\": \"" + changed +
                              "\", \"verdict\": \"differs\", \"package\": \"" + kPackage +
                              "\", \"version\": \"" + kVersion + "\", \"read\": \"mapping\"}"),
              std::string::npos)
        << answer.out;

    // The metrics: this process among those that run suspect code, with a series.
    answer = Kovalin({"--verify", "--openmetrics"});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_SUSPECT);
    EXPECT_NE(answer.out.find("kovalin_process_unverified_files{pid=\"" + pid +
                              "\",name=\"kovalin_testprog\",path=\"" + program + "\"} 3\n"),
              std::string::npos)
        << answer.out;
    EXPECT_EQ(answer.out.find("pid=\"" + std::to_string(calm.pid()) + "\""), std::string::npos);

    // What the window marks, and the main list after it: only what was verified.
    ProcessRecord record;
    CProcessTools tools;
    ASSERT_EQ(tools.BuildProcessRecord(static_cast<DWORD>(child.pid()), record, FALSE), 0);
    EXPECT_EQ(tools.CountSuspectFiles(record), 3u);
}

// A process in a root of its own (a chroot, a container) names another system's files, which
// this system's packages do not describe: not checked, whatever its paths spell.
TEST_F(Verify, AnotherRootIsAnotherSystem) {
    TempDir root;
    fs::create_directories(root.path + kFolder);
    fs::copy_file(TestLibraryPath(), root.path + kFolder + "/libkovalin_testlib.so");
    ChildProcess child(
        {kFolder + "/kovalin_testprog", "--chroot", root.path, kFolder + "/libkovalin_testlib.so"});
    ASSERT_TRUE(child.WaitForMapping(root.path + kFolder + "/libkovalin_testlib.so"));
    const Answer answer = Kovalin({"--verify", std::to_string(child.pid())});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_OK) << answer.out;
    const std::map<std::string, Verdict> verdicts = VerdictsOf(answer.out, child.pid());
    EXPECT_FALSE(verdicts.empty());
    for (const auto& [file, verdict] : verdicts)
        EXPECT_EQ(verdict, (Verdict{"other_system", "-", "-", "-"})) << file;
}

// A user's process in a mount namespace of its own, with files of its own bound over a
// package's: one larger than all the package installs, one merely of another size than the
// package's file. Neither can be the package's, so each differs, and neither is read (reading
// files of any size and number a user makes would hold the window, or the command, for hours).
TEST_F(Verify, AFileOfAnotherSizeThanItsPackagesDiffersUnread) {
    TempDir folder;
    fs::permissions(folder.path, fs::perms(0755));
    const struct {
        std::string target, file;
        std::uintmax_t size;
    } bound[] = {
        {kFolder + "/libbound.so", folder.path + "/huge", std::uintmax_t{256} << 20},
        {kFolder + "/libresized.so", folder.path + "/resized",
         fs::file_size(TestLibraryPath()) + 1},
    };
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    std::vector<std::string> argv{kFolder + "/kovalin_testprog"};
    for (const auto& b : bound) {
        std::ofstream(b.file).close();
        fs::resize_file(b.file, b.size); // sparse: no disk taken
        fs::permissions(b.file, fs::perms(0644));
        ASSERT_GE(inotify_add_watch(watch, b.file.c_str(), IN_ACCESS), 0);
        argv.push_back(b.target);
    }
    // As a user may: a user namespace, and a mount namespace in it.
    ChildProcess child(argv, [&] {
        if (!BecomeNobody() || unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        for (const auto& b : bound)
            if (mount(b.file.c_str(), b.target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return false;
        return true;
    });
    if (!child.WaitForMapping(bound[1].target)) {
        close(watch);
        GTEST_SKIP() << "no user namespaces here (user.max_user_namespaces?)";
    }
    const Answer answer = Kovalin({"--verify", std::to_string(child.pid())});
    EXPECT_EQ(answer.status, KOVALIN_EXIT_SUSPECT) << answer.err;
    const std::map<std::string, Verdict> verdicts = VerdictsOf(answer.out, child.pid());
    for (const auto& b : bound)
        EXPECT_EQ(verdicts.at(b.target), (Verdict{"differs", kPackage, kVersion, "mapping"}))
            << b.target << "\n"
            << answer.out;
    inotify_event events[8];
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a file bound over a package's was read";
    close(watch);
}

// A user may open no process's mappings, not even their own: their own processes' files are
// read at their paths, identity checked, and the verdict says so. Another user's process
// cannot be read at all.
TEST_F(Verify, AUserReadsTheirOwnAtThePath) {
    const std::string program = kFolder + "/kovalin_testprog";
    ChildProcess theirs({program}, BecomeNobody);
    ChildProcess others({program});
    ASSERT_TRUE(theirs.WaitForMapping("libkovalin_testlib.so"));
    ASSERT_TRUE(others.WaitForMapping("libkovalin_testlib.so"));
    TempDir logs;
    const auto run = [&](pid_t pid, std::string& out) {
        const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups env "
                                    "LC_ALL=C.UTF-8 '" KOVALIN_PROGRAM_PATH "' --verify " +
                                    std::to_string(pid) + " >'" + logs.path + "/out' 2>/dev/null";
        const int status = Shell(command);
        out = ReadAll(logs.path + "/out");
        return status;
    };
    std::string out;
    EXPECT_EQ(run(theirs.pid(), out), KOVALIN_EXIT_OK) << out;
    EXPECT_EQ(VerdictsOf(out, theirs.pid())[program],
              (Verdict{"matches", kPackage, kVersion, "path"}))
        << out;
    EXPECT_EQ(run(others.pid(), out), KOVALIN_EXIT_UNREADABLE);
    EXPECT_EQ(out, "");
}

// With the privileged helper, a user's window reads every process through its mappings: a
// process of root's, whose files the user could not even look up, is verified as loaded.
TEST_F(Verify, TheHelperReadsEveryProcessThroughItsMappings) {
    ChildProcess rootChild({kFolder + "/kovalin_testprog"});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    RunningHelper helper;
    ASSERT_GE(helper.fd, 0);
    const int socket = helper.fd;
    const int code = InChild([&] {
        if (!BecomeNobody() || !ConnectPrivilegedHelper(socket, 0))
            return 100;
        ProcessRecord record;
        CProcessTools tools;
        if (tools.BuildProcessRecord(static_cast<DWORD>(rootChild.pid()), record, FALSE) != 0 ||
            record.nModuleCount == 0)
            return 101;
        std::vector<FILEVERDICT> verdicts;
        tools.VerifyModuleFiles(record, verdicts);
        int result = 0;
        for (DWORD j = 0; j < record.nModuleCount; ++j)
            if (record.pModules[j].strPath.View().starts_with(kFolder + "/"))
                result |= verdicts[j].kind != VerdictKind::Matches ? 1
                          : verdicts[j].bAtPath                    ? 2
                                                                   : 4;
        StopPrivilegedHelper();
        return result;
    });
    EXPECT_EQ(code, 4) << "1: not matched, 2: read at its path, 4: through the mapping";
}

} // namespace
