// The privileged helper as the window meets it: the built kovalin-helper, started on a socket
// pair as pkexec would start it (run as root here), asked by the window's own client or with
// raw bytes that no window would send.
#include "platform/FileCopy.h"
#include "platform/PrivilegedHelper.h"
#include "platform/linux/HelperProtocol.h"
#include "platform/linux/ScopedFd.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RunningHelper.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KOVALIN_HELPER_PROGRAM
#error "the build says where kovalin-helper is"
#endif

namespace fs = std::filesystem;

namespace {

// Sends raw bytes (with a descriptor, when passFd >= 0) and gathers the whole answer; the
// number of descriptors that came back in *pnFds.
std::string AskRaw(int fd, const std::string& request, int passFd = -1, int* pnFds = nullptr) {
    if (SendHelperMessage(fd, request, {}, passFd) != static_cast<long>(request.size()))
        return "send failed";
    std::string answer;
    int nFds = 0;
    for (;;) {
        std::string buffer(sizeof(DWORD) + HELPER_MAX_PART, '\0');
        std::vector<int> received;
        int flags = 0;
        const long n = ReceiveHelperMessage(fd, buffer.data(), buffer.size(), received, &flags);
        if (n < static_cast<long>(sizeof(DWORD)))
            return "no answer";
        for (const int got : received)
            close(got);
        nFds += static_cast<int>(received.size());
        DWORD kind = 0;
        std::memcpy(&kind, buffer.data(), sizeof kind);
        answer.append(buffer, sizeof kind, static_cast<std::size_t>(n) - sizeof kind);
        if (kind == HELPER_LAST)
            break;
    }
    if (pnFds)
        *pnFds = nFds;
    return answer;
}

std::string Words(std::initializer_list<DWORD> words) {
    std::string bytes;
    HelperWriter writer(bytes);
    for (const DWORD word : words)
        writer.U32(word);
    return bytes;
}

const ModuleRecord* FindModule(const ProcessRecord& record, const std::string& suffix) {
    for (DWORD j = 0; j < record.nModuleCount; ++j)
        if (record.pModules[j].strPath.View().ends_with(suffix))
            return &record.pModules[j];
    return nullptr;
}

std::string ReadDescriptor(int fd) {
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// Whatever is malformed is refused, alone and with nothing passed back, and the helper goes
// on answering: an unknown verb, a request cut short or too long, a field that may not be 0,
// an empty range, a descriptor sent along, and more bytes than any request has (the helper
// takes no more than that).
TEST(Helper, RefusesEveryMalformedRequestAndGoesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    RunningHelper helper;
    ASSERT_GE(helper.fd, 0);
    char hello[16];
    ASSERT_EQ(recv(helper.fd, hello, sizeof hello, 0), 8);
    EXPECT_EQ(std::string(hello, 8), Words({HELPER_HELLO, HELPER_VERSION}));
    MAPPING empty;
    empty.ullStart = empty.ullEnd = 0x1000;
    MAPPING some;
    some.ullStart = 0x1000;
    some.ullEnd = 0x2000;
    const std::string withIdentity = HelperFileAtItsPathRequest(getpid(), some);
    const struct {
        const char* what;
        std::string request;
    } rows[] = {
        {"unknown verb", Words({99, 1})},
        {"verb 0", Words({0})},
        {"cut short", Words({HELPER_LOADED_FILES})},
        {"pid 0", Words({HELPER_LOADED_FILES, 0})},
        {"a byte too many", HelperSnapshotRequest() + "x"},
        {"end without a start time", HelperEndProcessRequest(getpid(), 0)},
        {"empty range", HelperOpenFileRequest(getpid(), empty)},
        {"empty range, for its path", HelperFileAtItsPathRequest(getpid(), empty)},
        {"a path's question without the identity",
         withIdentity.substr(0, withIdentity.size() - 16)},
        {"an identity's question with more",
         HelperMappedIdentityRequest(getpid(), some) + "12345678"},
        {"huge", std::string(100000, 'h')},
    };
    const std::string refused = Words({HELPER_REFUSED});
    for (const auto& row : rows) {
        int nFds = -1;
        EXPECT_EQ(AskRaw(helper.fd, row.request, -1, &nFds), refused) << row.what;
        EXPECT_EQ(nFds, 0) << row.what;
    }
    const ScopedFd passed(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(AskRaw(helper.fd, HelperSnapshotRequest(), passed.get()), refused)
        << "a descriptor sent along";
    // Still there, and answering.
    const std::string snapshot = AskRaw(helper.fd, HelperSnapshotRequest());
    EXPECT_EQ(snapshot.substr(0, 8), Words({HELPER_OK, 1}));
}

// The helper opens only a file the process mapped, through its mapping, with the mapping's
// identity: not the secret its old path now leads to, not with another identity or another
// range, of which it says nothing either.
TEST(Helper, OpensOnlyTheFileTheProcessMapped) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    PrivateTestProgram copy;
    const std::string original = ReadAll(copy.library);
    ChildProcess child({copy.program});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    ProcessRecord record;
    ULONGLONG ullStartTime = 0;
    CProcessTools().BuildModuleList(static_cast<DWORD>(child.pid()), record.pModules,
                                    record.nModuleCount, ullStartTime);
    const ModuleRecord* library = FindModule(record, "libkovalin_testlib.so");
    ASSERT_NE(library, nullptr);
    // The library's path now leads to a secret.
    const std::string secret = copy.folder.path + "/secret";
    std::ofstream(secret) << "secret";
    ASSERT_EQ(rename(copy.library.c_str(), (copy.folder.path + "/moved").c_str()), 0);
    fs::create_symlink(secret, copy.library);

    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    const DWORD id = static_cast<DWORD>(child.pid());
    int fd = -1;
    CopyResult why;
    ASSERT_TRUE(HelperOpenFile(id, library->mapping, &fd, &why));
    ASSERT_GE(fd, 0);
    const ScopedFd opened(fd);
    struct stat file {};
    ASSERT_EQ(fstat(fd, &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_ino, library->mapping.ullInode);
    EXPECT_EQ(ReadDescriptor(fd), original);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);

    MAPPING otherFile = library->mapping;
    ++otherFile.ullInode;
    MAPPING otherRange = library->mapping;
    otherRange.ullEnd += 0x1000;
    for (const MAPPING& mapping : {otherFile, otherRange}) {
        fd = -1;
        ASSERT_TRUE(HelperOpenFile(id, mapping, &fd, &why));
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(why.reason, CopyReason::NotLoadedFile);
        BOOL bThere = TRUE;
        ASSERT_TRUE(HelperIsFileAtItsPath(id, mapping, &bThere));
        EXPECT_FALSE(bThere);
    }
    // Its path is the one maps gives now, where the file was moved to: the file itself.
    BOOL bThere = FALSE;
    ASSERT_TRUE(HelperIsFileAtItsPath(id, library->mapping, &bThere));
    EXPECT_TRUE(bThere);
    EXPECT_TRUE(IsPrivilegedHelperRunning()) << "a refusal is an answer, not a broken helper";
}

// Ending takes the id and the start time: a process whose id was given again (another start
// time) is not ended; the one named is, and waited for.
TEST(Helper, EndsOnlyTheProcessThatStartedThen) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    ProcessRecord record;
    ULONGLONG ullStartTime = 0;
    CProcessTools().BuildModuleList(static_cast<DWORD>(child.pid()), record.pModules,
                                    record.nModuleCount, ullStartTime);
    ASSERT_NE(ullStartTime, 0u);
    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    int nStatus = 0;
    ASSERT_TRUE(HelperEndProcess(static_cast<DWORD>(child.pid()), ullStartTime + 1, &nStatus));
    EXPECT_EQ(nStatus, -2);
    EXPECT_EQ(kill(child.pid(), 0), 0);
    ASSERT_TRUE(HelperEndProcess(static_cast<DWORD>(child.pid()), ullStartTime, &nStatus));
    EXPECT_EQ(nStatus, 0);
    const int status = child.Wait();
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
}

// A user whose window has the helper sees every process, root's with their files, and copies
// a root process's file into a folder of their own, written by them; the helper ends when the
// window goes.
TEST(Helper, AUserReadsEveryProcessAndCopiesAsThemselves) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root, the window as another user";
    ChildProcess rootChild({TestProgramPath()});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    TempDir into;
    ASSERT_EQ(chown(into.path.c_str(), 65534, 65534), 0);
    // What root may not read either (in a container, its init) stays unread.
    ProcessSnapshot asRoot;
    ASSERT_EQ(CProcessTools().BuildProcessList(asRoot), 0);
    const DWORD nRootUnreadable = asRoot.nUnreadable;
    RunningHelper helper;
    ASSERT_GE(helper.fd, 0);
    const int socket = helper.fd;
    const int code = InChild([&] {
        if (!BecomeNobody() || !ConnectPrivilegedHelper(socket, 0))
            return 100;
        ProcessSnapshot snapshot;
        if (CProcessTools().BuildProcessList(snapshot) != 0)
            return 101;
        int result = 0;
        const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(rootChild.pid()));
        if (!record || !FindModule(*record, "libkovalin_testlib.so") || record->ullStartTime == 0)
            return 102;
        if (snapshot.nUnreadable > nRootUnreadable)
            result |= 1;
        CCopyFolder folder;
        if (!folder.Open(into.path.c_str()))
            return 103;
        DWORD nLibrary = 0;
        while (!record->pModules[nLibrary].strPath.View().ends_with("libkovalin_testlib.so"))
            ++nLibrary;
        if (!CProcessTools().CopyModuleFile(folder, *record, nLibrary).IsCopied())
            result |= 2;
        StopPrivilegedHelper();
        return result;
    });
    EXPECT_EQ(code, 0) << "1: root's processes counted as unreadable, 2: copy failed";
    const std::string copied = into.path + "/libkovalin_testlib.so";
    struct stat file {};
    ASSERT_EQ(stat(copied.c_str(), &file), 0);
    EXPECT_EQ(file.st_uid, 65534u);
    EXPECT_EQ(ReadAll(copied), ReadAll(TestLibraryPath()));
    // The window's end of the socket is closed in both processes now: the helper has gone.
    close(helper.fd);
    helper.fd = -1;
    int status = -1;
    ASSERT_EQ(waitpid(helper.pid, &status, 0), helper.pid);
    helper.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A helper that dies is noticed at the next request: the reading goes on as the user's own.
// Run by hand (no window's socket), the helper says what it is for and does nothing.
TEST(Helper, ItsDeathIsNoticedAndItWillNotRunByHand) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    RunningHelper helper;
    ClientGuard guard;
    const pid_t pid = helper.pid;
    ASSERT_TRUE(helper.Connect());
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ProcessSnapshot snapshot;
    EXPECT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    EXPECT_NE(snapshot.Find(static_cast<DWORD>(getpid())), nullptr);
    EXPECT_FALSE(IsPrivilegedHelperRunning());
    EXPECT_EQ(GetPrivilegedHelperSocket(), -1);

    const int status = InChildStatus([] {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        execl(KOVALIN_HELPER_PROGRAM, KOVALIN_HELPER_PROGRAM, static_cast<char*>(nullptr));
        return 127;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}

// The window offers to read every process wherever the helper is installed; without pkexec
// (found through PATH, as it is started) asking says so at once, and nothing starts.
TEST(Helper, OfferedWhereTheHelperIsAndSaysWhenPkexecIsMissing) {
    if (GetPrivilegedHelperPath().empty())
        GTEST_SKIP() << "no helper built beside the tests";
    const TempDir without;
    const char* saved = getenv("PATH");
    const std::string path = saved ? saved : "";
    setenv("PATH", without.path.c_str(), 1);
    EXPECT_TRUE(CProcessTools().CanReadEveryProcess());
    EXPECT_EQ(StartPrivilegedHelper(), HelperStart::NoPkexec);
    EXPECT_EQ(GetPrivilegedHelperStartSocket(), -1);
    EXPECT_FALSE(IsPrivilegedHelperRunning());
    if (saved)
        setenv("PATH", path.c_str(), 1);
    else
        unsetenv("PATH");
}

// Through the helper a snapshot holds what the window reads as root itself: the same files,
// start times and marks, whichever part of the answer each came in. A snapshot's answer that
// no one reads to its end is read away before the next request, which is then answered.
TEST(Helper, ItsSnapshotIsTheOneReadHere) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs as root";
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    ProcessSnapshot here;
    ASSERT_EQ(CProcessTools().BuildProcessList(here), 0);
    RunningHelper helper;
    ClientGuard guard;
    ASSERT_TRUE(helper.Connect());
    ProcessSnapshot through;
    ASSERT_EQ(CProcessTools().BuildProcessList(through), 0);
    ASSERT_TRUE(IsPrivilegedHelperRunning());
    // Processes that stay put while both are read: the child, this one, and init.
    for (const DWORD id : {static_cast<DWORD>(child.pid()), static_cast<DWORD>(getpid()), 1u}) {
        const ProcessRecord* a = here.Find(id);
        const ProcessRecord* b = through.Find(id);
        ASSERT_TRUE(a && b) << id;
        EXPECT_EQ(a->ullStartTime, b->ullStartTime) << id;
        EXPECT_EQ(a->bUnreadable, b->bUnreadable) << id;
        ASSERT_EQ(a->nModuleCount, b->nModuleCount) << id;
        for (DWORD j = 0; j < a->nModuleCount; ++j) {
            const ModuleRecord& m = a->pModules[j];
            const ModuleRecord& n = b->pModules[j];
            EXPECT_EQ(m.strPath.View(), n.strPath.View()) << id;
            EXPECT_TRUE(m.mapping == n.mapping && m.bDeleted == n.bDeleted)
                << id << " " << m.strPath.View();
        }
    }

    std::vector<DWORD> ids;
    BOOL bListed = FALSE;
    ASSERT_TRUE(HelperBeginSnapshot(ids, &bListed));
    EXPECT_TRUE(bListed);
    ProcessFiles own;
    BOOL bRefused = TRUE;
    ASSERT_TRUE(HelperLoadedFiles(static_cast<DWORD>(getpid()), own, &bRefused));
    EXPECT_FALSE(bRefused);
    EXPECT_EQ(own.dwProcessId, static_cast<DWORD>(getpid()));
    EXPECT_TRUE(own.bListed);
    EXPECT_TRUE(IsPrivilegedHelperRunning());
}

// A helper that breaks the protocol in the middle of a snapshot is stopped, and the window
// reads the rest itself.
TEST(Helper, ASnapshotBrokenOnTheWayIsReadHere) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const ScopedFd helperEnd(pair[1]);
    ClientGuard guard;
    // What a helper would have sent: its greeting, a head naming this process, and a part
    // that holds no process of it.
    const auto part = [&](DWORD kind, const std::string& bytes) {
        return SendHelperMessage(helperEnd.get(), Words({kind}), bytes, -1) ==
               static_cast<long>(sizeof kind + bytes.size());
    };
    ASSERT_EQ(SendHelperMessage(helperEnd.get(), Words({HELPER_HELLO, HELPER_VERSION}), {}, -1), 8);
    ASSERT_TRUE(part(HELPER_PART, Words({HELPER_OK, 1, 1, static_cast<DWORD>(getpid())})));
    ASSERT_TRUE(part(HELPER_LAST, Words({4, 0})));
    ASSERT_TRUE(ConnectPrivilegedHelper(pair[0], 0));
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    EXPECT_FALSE(IsPrivilegedHelperRunning());
    ASSERT_EQ(snapshot.nCount, 1u);
    EXPECT_EQ(snapshot.pRecords[0].dwProcessId, static_cast<DWORD>(getpid()));
    EXPECT_GT(snapshot.pRecords[0].nModuleCount, 0u) << "read here, as this process's own";
}

// A process as a snapshot's answer holds it: its size, then it.
std::string SizedProcess(const ProcessFiles& p) {
    std::string sized;
    WriteSnapshotProcess(sized, p);
    return sized;
}

// A snapshot's answer, however its parts cut it (inside a number, inside a process larger
// than a part), reads as written; one that breaks the protocol anywhere is refused.
TEST(HelperSnapshot, ReadsAsWrittenWhereverThePartsEnd) {
    ProcessFiles big, denied, unnamed;
    big.dwProcessId = 5;
    big.bListed = TRUE;
    big.ullStartTime = 1234;
    big.files.Add("/usr/bin/big", MAPPING{}, FALSE);
    const std::uint32_t libraries = big.files.AddFolder("/usr/lib/x86_64-linux-gnu/");
    for (int i = 0; i < 3000; ++i) {
        MAPPING mapping;
        mapping.ullStart = 0x1000ull * static_cast<ULONGLONG>(i);
        mapping.ullEnd = mapping.ullStart + 0x800;
        mapping.ullDevice = 8;
        mapping.ullInode = 100u + static_cast<unsigned>(i);
        ASSERT_TRUE(
            big.files.Add(libraries, "lib" + std::to_string(i) + ".so", mapping, i % 7 == 0));
    }
    big.files.Cut();
    denied.dwProcessId = 7;
    denied.bDenied = TRUE;
    unnamed.dwProcessId = 900;
    unnamed.bListed = TRUE;
    unnamed.files.Add("", MAPPING{}, FALSE);
    const std::vector<const ProcessFiles*> written = {&big, &denied, &unnamed};
    std::string answer = Words({HELPER_OK, 1, 3, 5, 7, 900});
    for (const ProcessFiles* p : written)
        answer += SizedProcess(*p);
    ASSERT_GT(answer.size(), 2 * HELPER_MAX_PART);

    // Feeds `bytes` in parts of `size` as the reader wants them; what it read, "broken" at a
    // break.
    const auto read = [](const std::string& bytes, std::size_t size) {
        HelperSnapshotReader reader;
        std::size_t at = 0;
        const auto step = [&](const std::function<HelperSnapshotReader::Step()>& next) {
            for (;;) {
                const HelperSnapshotReader::Step got = next();
                if (got != HelperSnapshotReader::HELPER_WANT_PART)
                    return got;
                const std::size_t n = std::min(size, bytes.size() - at);
                if (!reader.Add(std::string_view(bytes).substr(at, n), at + n == bytes.size()))
                    return HelperSnapshotReader::HELPER_BROKEN;
                at += n;
            }
        };
        std::vector<DWORD> ids;
        BOOL bListed = FALSE;
        std::vector<ProcessFiles> processes;
        if (step([&] { return reader.ReadIds(bListed, ids); }) != HelperSnapshotReader::HELPER_READ)
            return std::string("broken");
        for (;;) {
            ProcessFiles next;
            const auto got = step([&] { return reader.ReadProcess(next); });
            if (got == HelperSnapshotReader::HELPER_FINISHED)
                break;
            if (got != HelperSnapshotReader::HELPER_READ)
                return std::string("broken");
            processes.push_back(std::move(next));
        }
        if (processes.size() != ids.size() || !bListed)
            return std::string("wrong");
        // Read back as the helper writes them, they are the same bytes.
        std::string again = Words({HELPER_OK, 1, static_cast<DWORD>(ids.size())});
        for (const DWORD id : ids)
            again += Words({id});
        for (const ProcessFiles& p : processes)
            again += SizedProcess(p);
        return again;
    };
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, HELPER_MAX_PART, answer.size()})
        EXPECT_EQ(read(answer, size), answer) << "parts of " << size;

    const std::string head = Words({HELPER_OK, 1, 2, 5, 7});
    const std::string body = SizedProcess(big) + SizedProcess(denied);
    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"refused", Words({HELPER_REFUSED})},
        {"ids not ascending",
         Words({HELPER_OK, 1, 2, 7, 5}) + SizedProcess(denied) + SizedProcess(big)},
        {"id 0", Words({HELPER_OK, 1, 1, 0}) + SizedProcess(ProcessFiles{})},
        {"a count without a listing", Words({HELPER_OK, 0, 1, 7}) + SizedProcess(denied)},
        {"another process than the id's", Words({HELPER_OK, 1, 1, 5}) + SizedProcess(denied)},
        {"a size beyond its process",
         head + SizedProcess(big) + Words({24}) + SizedProcess(denied).substr(4) + "xxxx"},
        {"a size beyond any answer", head + SizedProcess(big) + Words({0xffffffffu})},
        {"cut before its last process", head + SizedProcess(big)},
        {"bytes after the last process", head + body + "x"},
        {"cut in its ids", Words({HELPER_OK, 1, 2, 5})},
    };
    for (const auto& row : broken)
        for (const std::size_t size : {std::size_t{3}, HELPER_MAX_PART})
            EXPECT_EQ(read(row.bytes, size), "broken") << row.what << ", parts of " << size;

    HelperSnapshotReader reader;
    EXPECT_TRUE(reader.Add("x", TRUE));
    EXPECT_FALSE(reader.Add("x", TRUE)) << "a part after the last";
}

} // namespace

namespace {

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SystemBusAnswers() {
    return Shell("dbus-send --system --print-reply --dest=org.freedesktop.DBus / "
                 "org.freedesktop.DBus.GetId >/dev/null 2>&1") == 0;
}

// The desktop's way to root, as it is: the system bus (started here when none runs, and
// stopped again with the polkitd it started), Debian's polkitd and pkexec, the program's polkit
// action naming the built helper, a user of the test's own and a rule that grants them the
// action without a password; everything is put back at the end.
class PolkitDesktop {
public:
    static constexpr const char* kUser = "kovalin-polkit-test";
    static constexpr const char* kAction =
        "/usr/share/polkit-1/actions/org.kovalin.read-all-processes.policy";
    static constexpr const char* kRule = "/etc/polkit-1/rules.d/00-kovalin-polkit-test.rules";

    // Empty when everything is in place; else why not.
    std::string SetUp() {
        if (access("/usr/bin/pkexec", X_OK) != 0 || access("/usr/lib/polkit-1/polkitd", X_OK) != 0)
            return "needs Debian's pkexec and polkitd (tools/debian-packages.txt)";
        if (access(kAction, F_OK) == 0)
            return "an installed Kovalin's polkit action is in the way";
        if (!SystemBusAnswers()) {
            // A socket or pid file left by a bus that no longer runs would stop a new one.
            unlink("/run/dbus/system_bus_socket");
            unlink("/run/dbus/pid");
            mkdir("/run/dbus", 0755);
            FILE* started = popen("dbus-daemon --system --fork --print-pid", "r");
            if (!started || fscanf(started, "%d", &m_bus) != 1)
                m_bus = 0;
            if (started)
                pclose(started);
            if (m_bus <= 0 || !SystemBusAnswers())
                return "could not start the system bus";
        }
        if (Shell(std::string("useradd --no-create-home --shell /usr/sbin/nologin ") + kUser) != 0)
            return "could not add the test user";
        m_bUser = true;
        std::string policy =
            ReadAll(KOVALIN_SOURCE_DIR "/data/org.kovalin.read-all-processes.policy.in");
        policy.replace(policy.find("@KOVALIN_HELPER@"), 16, KOVALIN_HELPER_PROGRAM);
        std::ofstream(kAction) << policy;
        m_bAction = true;
        return "";
    }
    // The rule: granted, or none (polkit then wants an administrator's password, and no
    // authentication agent runs to ask for it).
    void Grant(bool bGranted) {
        if (bGranted)
            std::ofstream(kRule) << "polkit.addRule(function(action, subject) {\n"
                                    "  if (action.id == \"org.kovalin.read-all-processes\" &&\n"
                                    "      subject.user == \""
                                 << kUser << "\")\n    return polkit.Result.YES;\n});\n";
        else
            unlink(kRule);
        // polkitd reads its rules again when their folder changes, in a moment.
        usleep(1500 * 1000);
    }
    uid_t Uid() const {
        const passwd* user = getpwnam(kUser);
        return user ? user->pw_uid : 0;
    }
    ~PolkitDesktop() {
        unlink(kRule);
        if (m_bAction)
            unlink(kAction);
        if (m_bUser)
            Shell(std::string("userdel ") + kUser);
        if (m_bus > 0) {
            // The polkitd our bus started is its child.
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename();
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                const std::size_t close = line.rfind(')');
                int ppid = 0;
                if (close != std::string::npos &&
                    sscanf(line.c_str() + close + 2, "%*c %d", &ppid) == 1 && ppid == m_bus)
                    kill(std::stoi(name), SIGTERM);
            }
            kill(m_bus, SIGTERM);
            unlink("/run/dbus/pid");
            unlink("/run/dbus/system_bus_socket");
        }
    }

private:
    int m_bus = 0;
    bool m_bUser = false;
    bool m_bAction = false;
};

// As the desktop's user: through pkexec, granted by the rule, the helper starts and every
// process is read, root's with its files; denied (no rule, and not in a local, active session),
// polkit says so and nothing changes.
TEST(HelperThroughPolkit, GrantedReadsEveryProcessDeniedChangesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: it adds a user, a polkit rule and may start the system bus";
    PolkitDesktop desktop;
    if (const std::string why = desktop.SetUp(); !why.empty())
        GTEST_SKIP() << why;
    ChildProcess rootChild({TestProgramPath()});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    const uid_t uid = desktop.Uid();
    ASSERT_NE(uid, 0u);
    const auto asUser = [&] {
        return InChild([&] {
            if (setgid(uid) != 0 || setuid(uid) != 0)
                return 100;
            const HelperStart started = StartPrivilegedHelper();
            ProcessSnapshot snapshot;
            if (CProcessTools().BuildProcessList(snapshot) != 0)
                return 101;
            const ProcessRecord* root = snapshot.Find(static_cast<DWORD>(rootChild.pid()));
            const bool bRootRead = root && FindModule(*root, "libkovalin_testlib.so");
            StopPrivilegedHelper();
            if (started == HelperStart::Started)
                return bRootRead ? 0 : 10;
            if (started == HelperStart::NotAuthorised)
                return bRootRead || IsPrivilegedHelperRunning() ? 11 : 1;
            return 20 + static_cast<int>(started);
        });
    };
    desktop.Grant(true);
    EXPECT_EQ(asUser(), 0) << "granted: 10 root's process not read, 2x: pkexec said 20 + "
                              "HelperStart";
    desktop.Grant(false);
    EXPECT_EQ(asUser(), 1) << "denied: 11 something changed, 2x: pkexec said 20 + HelperStart";
}

} // namespace
