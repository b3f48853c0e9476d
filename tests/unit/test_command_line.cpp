// The command line: its answers on process trees laid out like /proc and on live processes,
// its escapes, its usage errors, and the program itself run without a display.
#include "app/CommandLine.h"
#include "app/OutputWriter.h"
#include "framework/Utf8.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CommandLineRun.h"
#include "tests/support/Files.h"
#include "tests/support/FixtureTree.h"
#include "ui/resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The last field of a --stale line for the process: the unit it runs in, as it stands in the
// hierarchy, or "-" (tests may run in a user's session, or in none).
std::string UnitField(pid_t pid) {
    ProcessRecord record;
    record.dwProcessId = static_cast<DWORD>(pid);
    ProcessUnit unit;
    return CProcessTools().GetProcessUnit(record, unit) ? std::string(unit.Path().View()) : "-";
}

// A failure says one line on standard error, and nothing on standard output.
void ExpectOneLineMessage(const Answer& answer, const std::string& what) {
    EXPECT_EQ(answer.err.rfind("kovalin: ", 0), 0u) << what << ": " << answer.err;
    EXPECT_EQ(answer.err.find('\n'), answer.err.size() - 1) << what << ": " << answer.err;
}

// The answer a user without privileges gets: this process's, or, when it is root, that of a
// child that has become nobody.
Answer KovalinUnprivileged(const std::vector<std::string>& args) {
    if (geteuid() != 0)
        return Kovalin(args);
    int channel[2];
    if (pipe(channel) != 0)
        return {-1, "", "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        if (!BecomeNobody())
            _exit(1);
        const Answer answer = Kovalin(args);
        const std::string text = std::to_string(answer.status) + "\n" +
                                 std::to_string(answer.err.size()) + "\n" + answer.err + answer.out;
        _exit(write(channel[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || text.find('\n') == std::string::npos)
        return {-1, "", "the unprivileged child failed"};
    // Its status, the length of its standard error, standard error, standard output.
    const std::size_t newline = text.find('\n');
    const std::size_t sized = text.find('\n', newline + 1);
    const std::size_t errSize = std::stoul(text.substr(newline + 1, sized - newline - 1));
    return {std::stoi(text.substr(0, newline)), text.substr(sized + 1 + errSize),
            text.substr(sized + 1, errSize)};
}

// A maps line for an executable mapping of `path` with the identity the kernel gives the file
// at `real` (which exists).
std::string MappingOf(unsigned long address, const std::string& path, const std::string& real) {
    ULONGLONG device = 0, inode = 0;
    if (!GetFileIdentity(real.c_str(), &device, &inode))
        return "";
    char head[128];
    std::snprintf(head, sizeof head, "%012lx-%012lx r-xp 00000000 %02x:%02x %llu ", address,
                  address + 0x1000, major(device), minor(device),
                  static_cast<unsigned long long>(inode));
    return head + path + "\n";
}

// What a strict reader makes of a JSON document: Python reads it as UTF-8 text (strictly) with
// its json module, then encodes each string to UTF-8 again, which fails on a lone surrogate.
// A string with a "_bytes" member beside it (an array with one, entry by entry) stands for the
// bytes that member percent-encodes: it must be their canonical encoding, and the string what
// they decode to with errors="replace". One line for each string, "key HEX" (its bytes); or
// what failed.
std::string StrictlyRead(const std::string& document) {
    static const char kScript[] = R"(
import json, sys, urllib.parse
def strings(value, key):
    if isinstance(value, dict):
        for k, v in value.items():
            if k.endswith("_bytes"):
                continue
            if k + "_bytes" not in value:
                yield from strings(v, k)
                continue
            exact = value[k + "_bytes"]
            pairs = zip(v, exact, strict=True) if isinstance(v, list) else [(v, exact)]
            for text, encoded in pairs:
                raw = urllib.parse.unquote_to_bytes(encoded)
                assert urllib.parse.quote(raw, safe="/") == encoded, encoded
                assert raw.decode("utf-8", "replace") == text, (text, encoded)
                yield k, raw
    elif isinstance(value, list):
        for v in value:
            yield from strings(v, key)
    elif isinstance(value, str):
        yield key, value.encode("utf-8")
with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
    for key, raw in strings(json.loads(f.read()), ""):
        print(key, raw.hex())
)";
    TempDir logs;
    std::ofstream(logs.path + "/read.py") << kScript;
    std::ofstream(logs.path + "/document.json", std::ios::binary) << document;
    const std::string command = "python3 '" + logs.path + "/read.py' '" + logs.path +
                                "/document.json' >'" + logs.path + "/said' 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = ReadAll(logs.path + "/said");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "python3 failed: " + said;
}

// A line of StrictlyRead's: a string of that key and those bytes.
std::string ReadBack(const std::string& key, std::string_view bytes) {
    std::string line = key + " ";
    for (const char c : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        line += hex;
    }
    return line + "\n";
}

TEST(CommandLineOutput, EscapesForTabSeparatedLines) {
    const struct {
        std::string bytes, written;
    } rows[] = {
        {"/usr/bin/app", "/usr/bin/app"},
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"a\\tb", "a\\\\tb"}, // a backslash and a t are not a tab
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"}, // terminal commands
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // C1 controls: as UTF-8 characters (U+009B is CSI, "CSI K" erases a line), each byte,
        // and as lone bytes; the characters around them, and bytes that are not UTF-8 but above
        // 0x9F, as they are.
        {"\xc2\x9bK\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x9bK\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        {"\x9bK\x80\x9f\xa0\xff", "\\x9bK\\x80\\x9f\xa0\xff"},
        {"\xc3\x80 \xe4\xb8\xad \xf0\x9f\x98\x80", "\xc3\x80 \xe4\xb8\xad \xf0\x9f\x98\x80"},
        {"\xc2\xc2\x85", "\xc2\\xc2\\x85"}, // a cut character, then a whole C1 one
        {"\xe0\x80\x85", "\xe0\\x80\\x85"}, // an overlong form is no character
        {"\xff\xfe \xe4\xb8\xad", "\xff\xfe \xe4\xb8\xad"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EscapeField(row.bytes), row.written) << row.bytes;
}

// JSON strings are valid Unicode whatever the bytes, so that a strict parser takes the document:
// U+FFFD where they are not UTF-8 (as many as Python's errors="replace" gives), and the bytes
// themselves beside a name, percent-encoded, only where it has such bytes.
TEST(CommandLineOutput, JsonStringsAreValidUnicode) {
    const std::string r = "\xef\xbf\xbd"; // U+FFFD
    const struct {
        std::string bytes, written;
    } rows[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s", "\"q\\\"b\\\\s\""},
        {"t\tn\nr\r\x01\x1f\x7f", "\"t\\tn\\nr\\r\\u0001\\u001f\\u007f\""},
        // C1 controls as characters; the characters beside them as they are.
        {"\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0\xc3\x80", "\"\\u0080\\u009b\\u009f\xc2\xa0\xc3\x80\""},
        {"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80",
         "\"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\""},
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""}, // U+10FFFF itself is valid
        // Lone bytes (a lone CSI among them) and continuation bytes: one U+FFFD each.
        {"\xff\x80\x9b", "\"" + r + r + r + "\""},
        {"\xbf\x80"
         "a",
         "\"" + r + r + "a\""},
        // A cut character is one; a character cut, then a whole C1 one.
        {"\xe4\xb8", "\"" + r + "\""},
        {"\xf0\x9f\x98x", "\"" + r + "x\""},
        {"\xc2\xc2\x85", "\"" + r + "\\u0085\""},
        // Overlong forms, a surrogate, a value past U+10FFFF: no byte begins a character.
        {"\xc0\xaf", "\"" + r + r + "\""},
        {"\xe0\x80\xaf", "\"" + r + r + r + "\""},
        {"\xed\xa0\x80", "\"" + r + r + r + "\""},
        {"\xf4\x90\x80\x80", "\"" + r + r + r + r + "\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(JsonString(row.bytes), row.written) << row.bytes;

    // Every byte but letters, digits and -._~/ as %HH: a '%' too, or the bytes would not come
    // back.
    const struct {
        std::string key, bytes, written;
    } members[] = {
        {"path", "/usr/lib/x \xe4\xb8\xad.so", "\"path\": \"/usr/lib/x \xe4\xb8\xad.so\""},
        {"file", "\xc2\x9b\t", "\"file\": \"\\u009b\\t\""}, // controls keep their bytes
        {"name", "a%\"\\ \xff",
         "\"name\": \"a%\\\"\\\\ " + r + "\", \"name_bytes\": \"a%25%22%5C%20%FF\""},
        {"path", "/opt/\xed\xa0\x80/~-._\xe4\xb8\xad",
         "\"path\": \"/opt/" + r + r + r +
             "/~-._\xe4\xb8\xad\", "
             "\"path_bytes\": \"/opt/%ED%A0%80/~-._%E4%B8%AD\""},
    };
    for (const auto& row : members)
        EXPECT_EQ(JsonNameMembers(row.key, row.bytes), row.written) << row.bytes;
}

TEST(CommandLine, UsageErrorsAndHelp) {
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{}, 2},
        {{"--json"}, 2},
        {{"--bogus"}, 2},
        {{"list"}, 2},
        {{"--list", "--stale"}, 2},
        {{"--list", "extra"}, 2},
        {{"--list=1"}, 2},
        {{"--loaded"}, 2},
        {{"--loaded", "x1"}, 2},
        {{"--loaded", "-5"}, 2},
        {{"--loaded", "+5"}, 2},
        {{"--loaded", "4294967296"}, 2},
        {{"--loaded", ""}, 2},
        {{"--copy", "1"}, 2},
        {{"--copy", "x", "/tmp"}, 2},
        {{"--who-loaded"}, 2},
        {{"--json=yes", "--list"}, 2},
    };
    for (const auto& row : rows) {
        std::string what;
        for (const std::string& a : row.args)
            what += a + " ";
        const Answer answer = Kovalin(row.args);
        EXPECT_EQ(answer.status, row.status) << what;
        EXPECT_EQ(answer.out, "") << what;
        ExpectOneLineMessage(answer, what);
        EXPECT_NE(answer.err.find("kovalin --help"), std::string::npos) << what << answer.err;
    }

    // A missing argument: how many the option takes, and which.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } missing[] = {
        {{"--copy", "1"}, "选项 --copy 需要 2 个参数: PID FOLDER"},
        {{"--json", "--copy"}, "选项 --copy 需要 2 个参数: PID FOLDER"},
        {{"--loaded"}, "选项 --loaded 需要一个参数: PID"},
        {{"--who-loaded"}, "选项 --who-loaded 需要一个参数: FILE"},
    };
    for (const auto& row : missing)
        EXPECT_EQ(Kovalin(row.args).err,
                  "kovalin: " + row.message + " (运行 kovalin --help 查看用法)\n");

    for (const char* help : {"--help", "-h"}) {
        const Answer answer = Kovalin({help});
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.out.rfind("用法: kovalin", 0), 0u) << answer.out;
        for (const char* command :
             {"--list", "--loaded", "--who-loaded", "--stale", "--copy", "--json", "--version"})
            EXPECT_NE(answer.out.find(command), std::string::npos) << command;
        EXPECT_EQ(answer.err, "");
    }
    const Answer version = Kovalin({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kovalin " KOVALIN_VERSION "\n");
}

// Processes with odd names, a thread with no files, a stale library, and a file whose own name
// ends like the kernel's mark for a deleted one.
class CommandLineFixture : public testing::Test {
protected:
    void SetUp() override {
        tree.AddProcess(
            10, "/usr/bin/app",
            (ExecLine(0x1000, "/usr/bin/app") + ExecLine(0x2000, "/usr/lib/libold.so (deleted)") +
             ExecLine(0x3000, "/usr/lib/libz.so") + MappingOf(0x4000, "/usr/lib/libreal.so", real))
                .c_str());
        tree.AddProcess(11, "/usr/bin/tab\tand\nnewline\\x",
                        ExecLine(0x1000, "/usr/lib/libz.so").c_str());
        tree.AddProcess(12, "/opt/\xff\xfe/b\xe9n", ExecLine(0x1000, "/usr/lib/libz.so").c_str());
        tree.AddProcess(13, "", nullptr); // a kernel thread
        // Its library is named "lib (deleted)" in its own root, and is still there.
        const fs::path named = fs::path(tree.root()) / "14/root/data/lib (deleted)";
        fs::create_directories(fs::path(tree.root()) / "14/root/data");
        std::ofstream(named) << std::string(4096, 'd');
        tree.AddProcess(14, "/usr/bin/named",
                        MappingOf(0x1000, "/data/lib (deleted)", named.string()).c_str());
    }

    TempDir folder;
    std::string real = [this] {
        std::string path = folder.path + "/libreal.so";
        std::ofstream(path) << std::string(4096, 'r');
        return path;
    }();
    FixtureTree tree;
};

TEST_F(CommandLineFixture, ListsAsTheWindowDoesWithEscapes) {
    Answer answer = Kovalin({"--list"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.err, "");
    EXPECT_EQ(answer.out, "10\tapp\t/usr/bin/app\n"
                          "11\ttab\\tand\\nnewline\\\\x\t/usr/bin/tab\\tand\\nnewline\\\\x\n"
                          "12\tb\xe9n\t/opt/\xff\xfe/b\xe9n\n"
                          "14\tnamed\t/usr/bin/named\n");

    answer = Kovalin({"--list", "--json"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "{\"processes\": [\n"
                          "{\"pid\": 10, \"name\": \"app\", \"path\": \"/usr/bin/app\"},\n"
                          "{\"pid\": 11, \"name\": \"tab\\tand\\nnewline\\\\x\", "
                          "\"path\": \"/usr/bin/tab\\tand\\nnewline\\\\x\"},\n"
                          "{\"pid\": 12, \"name\": \"b\xef\xbf\xbdn\", \"name_bytes\": \"b%E9n\", "
                          "\"path\": \"/opt/\xef\xbf\xbd\xef\xbf\xbd/b\xef\xbf\xbdn\", "
                          "\"path_bytes\": \"/opt/%FF%FE/b%E9n\"},\n"
                          "{\"pid\": 14, \"name\": \"named\", \"path\": \"/usr/bin/named\"}\n"
                          "], \"unreadable\": 0}\n");
}

// Names that are not UTF-8 in every way a name can fail to be, in every answer in JSON: a
// strict parser takes each document, and every name's bytes come back from it. (The copy's
// names are in the live test of C1 controls below.)
TEST(CommandLineOutput, JsonOfHostileNamesReadsStrictly) {
    const std::string hostile[] = {
        "\xff\xfe",             // bytes that begin no character
        "\x80\xbf",             // lone continuation bytes
        "\xc0\xaf\xe0\x80\xaf", // overlong forms of '/'
        "\xed\xa0\x80",         // a surrogate encoded in UTF-8
        "\xf4\x90\x80\x80",     // past U+10FFFF
        "\xe4\xb8",             // a character cut short
        "\xc2\x9b\x9b",         // CSI as a character, then as a lone byte
        "q\"b\\s%41\xff",       // what JSON escapes, and what percent-encoding reads
    };
    TempDir folder;
    const std::string file = folder.path + "/lib" + hostile[0] + ".so";
    std::ofstream(file) << std::string(4096, 'f');
    FixtureTree tree;
    std::vector<std::string> expected[4]; // of --list, --stale, --loaded 20, --who-loaded
    unsigned id = 20;
    for (const std::string& part : hostile) {
        const std::string name = "kv-" + part;
        const std::string library = std::string("lib").append(part).append(".so (deleted)");
        const std::string program = std::string("/opt/").append(part).append("/").append(name);
        const std::string stale = "/usr/lib/" + library;
        tree.AddProcess(
            id, program,
            (ExecLine(0x1000, program) + ExecLine(0x2000, stale) + MappingOf(0x3000, file, file))
                .c_str());
        for (auto* lines : {&expected[0], &expected[3]})
            lines->insert(lines->end(), {ReadBack("name", name), ReadBack("path", program)});
        expected[1].push_back(ReadBack("stale_files", stale));
        if (id++ == 20)
            expected[2] = {ReadBack("path", program), ReadBack("name", library),
                           ReadBack("path", stale), ReadBack("path", file)};
    }
    expected[3].push_back(ReadBack("file", file));
    const std::vector<std::string> commands[] = {
        {"--list"}, {"--stale"}, {"--loaded", "20"}, {"--who-loaded", file}};
    for (std::size_t k = 0; k < std::size(commands); ++k) {
        std::vector<std::string> args = commands[k];
        args.push_back("--json");
        const Answer answer = Kovalin(args);
        EXPECT_EQ(answer.status, 0) << args[0];
        const std::string read = StrictlyRead(answer.out);
        for (const std::string& line : expected[k])
            EXPECT_NE(read.find(line), std::string::npos) << args[0] << ": " << line << "not in\n"
                                                          << read << answer.out;
    }

    // The names of processes whose lists were cut, at the document's end.
    std::ostringstream out;
    const std::unique_ptr<COutputWriter> writer = MakeJsonWriter(out);
    writer->BeginList();
    ReadingFacts facts;
    facts.cut.push_back({7, "kv-" + hostile[3], 3});
    writer->End(facts);
    writer->Flush();
    EXPECT_NE(StrictlyRead(out.str()).find(ReadBack("name", "kv-" + hostile[3])), std::string::npos)
        << out.str();
}

TEST_F(CommandLineFixture, LoadedFilesAndStaleOnes) {
    Answer answer = Kovalin({"--loaded", "10"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "app\t/usr/bin/app\n"
                          "libold.so (deleted)\t/usr/lib/libold.so (deleted)\n"
                          "libz.so\t/usr/lib/libz.so\n"
                          "libreal.so\t/usr/lib/libreal.so\n");
    answer = Kovalin({"--json", "--loaded=14"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "{\"pid\": 14, \"name\": \"named\", \"path\": \"/usr/bin/named\", "
                          "\"files\": [\n"
                          "{\"name\": \"named\", \"path\": \"/usr/bin/named\", \"stale\": false},\n"
                          "{\"name\": \"lib (deleted)\", \"path\": \"/data/lib (deleted)\", "
                          "\"stale\": false}\n"
                          "]}\n");

    // Only the library that is gone: "lib (deleted)" is still on disk with its identity.
    answer = Kovalin({"--stale"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "10\tapp\t/usr/lib/libold.so (deleted)\t-\n");
    answer = Kovalin({"--stale", "--json"});
    EXPECT_EQ(answer.out, "{\"processes\": [\n"
                          "{\"pid\": 10, \"name\": \"app\", \"path\": \"/usr/bin/app\", "
                          "\"stale_files\": [\"/usr/lib/libold.so (deleted)\"], \"unit\": null}\n"
                          "], \"unreadable\": 0}\n");

    // Replaced by another file at that name: stale after all. (The old file is held open, as
    // the process's mapping holds it, so that its inode is not given to the new one.)
    std::ifstream held(fs::path(tree.root()) / "14/root/data/lib (deleted)");
    fs::remove(fs::path(tree.root()) / "14/root/data/lib (deleted)");
    std::ofstream(fs::path(tree.root()) / "14/root/data/lib (deleted)") << "another";
    answer = Kovalin({"--stale"});
    EXPECT_EQ(answer.out, "10\tapp\t/usr/lib/libold.so (deleted)\t-\n"
                          "14\tnamed\t/data/lib (deleted)\t-\n");
}

TEST_F(CommandLineFixture, WhoLoadedByIdentity) {
    Answer answer = Kovalin({"--who-loaded", real});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "10\tapp\t/usr/bin/app\n");
    EXPECT_EQ(answer.err, "");

    // Through a link, by another name: the same file.
    const std::string link = folder.path + "/link.so";
    fs::create_symlink(real, link);
    answer = Kovalin({"--json", "--who-loaded", link});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "{\"file\": \"" + link +
                              "\", \"processes\": [\n"
                              "{\"pid\": 10, \"name\": \"app\", \"path\": \"/usr/bin/app\"}\n"
                              "], \"unreadable\": 0}\n");

    // A file nobody loaded, though a loaded one has its path, and a file that is not there.
    const std::string unused = folder.path + "/usr-lib-libz.so";
    std::ofstream(unused) << "z";
    answer = Kovalin({"--who-loaded", unused});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "kovalin: 没有找到加载文件" + unused + "的进程!\n");
    answer = Kovalin({"--json", "--who-loaded", unused});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "{\"file\": \"" + unused + "\", \"processes\": [], \"unreadable\": 0}\n");
    answer = Kovalin({"--who-loaded", folder.path + "/missing\nline"});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "kovalin: 文件不存在: " + folder.path + "/missing\\nline\n");
}

// Why a file cannot be asked about: it is not there, a bare name (as lsof takes one) names no
// file here, it may not be looked at, or it leads nowhere.
TEST_F(CommandLineFixture, WhoLoadedSaysWhyAFileCannotBeAskedAbout) {
    // Open to anyone but the one folder.
    for (const std::string& path : {folder.path, tree.root()})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::group_read |
                                  fs::perms::others_exec | fs::perms::others_read);
    const std::string locked = folder.path + "/locked";
    fs::create_directory(locked);
    std::ofstream(locked + "/libz.so") << "z";
    fs::permissions(locked, fs::perms::none);
    fs::create_symlink("loop", folder.path + "/loop");
    const struct {
        std::string file;
        int status;
        std::string message;
    } rows[] = {
        {"libz.so", 1, "当前文件夹中没有文件 libz.so: 请给出文件的路径, 例如 /usr/lib/libz.so"},
        {"libnone\x9b.so", 1, "当前文件夹中没有文件 libnone\\x9b.so: 请给出文件的路径"},
        {folder.path + "/libz.so", 1, "文件不存在: " + folder.path + "/libz.so"},
        {locked + "/libz.so", 4, "无权查看文件: " + locked + "/libz.so"},
        {folder.path + "/loop", 4, "无法查看文件: " + folder.path + "/loop"},
    };
    for (const auto& row : rows) {
        // Root may look anywhere: the folder is closed to a user without privileges.
        const Answer answer = KovalinUnprivileged({"--who-loaded", row.file});
        EXPECT_EQ(answer.status, row.status) << row.file;
        EXPECT_EQ(answer.err, "kovalin: " + row.message + "\n");
    }
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(CommandLineFixture, ProcessesThatAreMissingOrUnreadable) {
    // Listed, and gone when it is read: a process that ended meanwhile.
    fs::create_symlink("gone", fs::path(tree.root()) / "20");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } rows[] = {
        {{"--loaded", "99"}, 1, "kovalin: 没有进程ID为 99 的进程\n"},
        {{"--loaded", "20"}, 1, "kovalin: 没有进程ID为 20 的进程\n"},
        {{"--loaded", "0"}, 1, "kovalin: 没有进程ID为 0 的进程\n"},
        {{"--loaded", "13"}, 4, "kovalin: 无法读取进程 13 加载的文件\n"},
        {{"--copy", "99", folder.path}, 1, "kovalin: 没有进程ID为 99 的进程\n"},
        {{"--copy", "13", folder.path}, 4, "kovalin: 无法读取进程 13 加载的文件\n"},
        {{"--copy", "10", folder.path + "/none"},
         1,
         "kovalin: 不是已有的文件夹: " + folder.path + "/none\n"},
        {{"--copy", "10", real}, 1, "kovalin: 不是已有的文件夹: " + real + "\n"},
    };
    for (const auto& row : rows) {
        const Answer answer = Kovalin(row.args);
        EXPECT_EQ(answer.status, row.status) << row.args[0] << " " << row.args[1];
        EXPECT_EQ(answer.out, "") << row.args[1];
        EXPECT_EQ(answer.err, row.message);
    }
    // Without a process list at all.
    SetProcessRoot(folder.path + "/no-proc");
    const Answer answer = Kovalin({"--list"});
    EXPECT_EQ(answer.status, 4);
    EXPECT_EQ(answer.err, "kovalin: 无法读取进程列表\n");
}

// The metrics' lines but help texts, with the reading's duration (which differs from run to
// run) as D.
std::string MetricsWithoutHelp(const std::string& text) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# HELP ", 0) == 0)
            continue;
        if (line.rfind("kovalin_read_duration_seconds ", 0) == 0)
            line = "kovalin_read_duration_seconds D";
        kept += line + "\n";
    }
    return kept;
}

// What Prometheus's own checker says of the text: empty when it accepts it.
std::string PromtoolComplaints(const std::string& text) {
    TempDir logs;
    std::ofstream(logs.path + "/metrics.prom", std::ios::binary) << text;
    const std::string command =
        "promtool check metrics <'" + logs.path + "/metrics.prom' >'" + logs.path + "/said' 2>&1";
    const int status = std::system(command.c_str());
    const std::string said = ReadAll(logs.path + "/said");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && said.empty()
               ? ""
               : "promtool: " + std::to_string(status) + ": " + said;
}

TEST(CommandLineOutput, MetricsLabelValuesAreValidUtf8AndShort) {
    // The value reads as the tab-separated field, with \xHH for bytes that are not UTF-8 too;
    // then the format's escapes of backslash and quote.
    const std::string a248(248, 'a'), cut = "\xe2\x80\xa6";
    const struct {
        std::string bytes, written;
    } rows[] = {
        {"/usr/bin/app", "/usr/bin/app"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\\\\\b"},
        {"a\nb\tc", "a\\\\nb\\\\tc"},
        {"\x1b[2J\x7f", "\\\\x1b[2J\\\\x7f"},
        {"\xc2\x9bK \x9bK", "\\\\xc2\\\\x9bK \\\\x9bK"}, // C1, as a character and a lone byte
        {"\xff\xfe b\xe9n \xe4\xb8", "\\\\xff\\\\xfe b\\\\xe9n \\\\xe4\\\\xb8"},
        {"\xc3\x80 \xe4\xb8\xad \xf0\x9f\x98\x80", "\xc3\x80 \xe4\xb8\xad \xf0\x9f\x98\x80"},
        {"", ""},
        // At most 256 bytes as written, the mark included: whole up to there, else cut where
        // the mark still fits, between two characters as written.
        {std::string(256, 'a'), std::string(256, 'a')},
        {a248 + "aaa\xff", a248 + "aaa\\\\xff"}, // 256 with its escape
        {std::string(257, 'a'), std::string(253, 'a') + cut},
        {std::string(4096, '/'), std::string(253, '/') + cut},
        {a248 + "aaaa\xe4\xb8\xad" + "bb", a248 + "aaaa" + cut}, // not inside a character,
        {a248 + "aaa\xff" + "b", a248 + "aaa" + cut},            // nor inside an escape,
        {a248 + "aaaa\"bbb", a248 + "aaaa" + cut},               // the format's included,
        {a248 + "\xc2\x9b" + "bbbbbbb", a248 + cut},             // nor a control's escapes
    };
    for (const auto& row : rows)
        EXPECT_EQ(MetricsLabelValue(row.bytes), row.written) << row.bytes;
}

TEST(CommandLine, FormatAndOutputUsageErrors) {
    const std::string metricsOnly =
        "--openmetrics 只能与 --list、--stale 或不带 PID 的 --verify 一起使用";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"--json", "--openmetrics", "--list"},
         "--json 和 --openmetrics 不能同时使用: 只能选一种输出格式"},
        {{"--stale", "--openmetrics", "--json"},
         "--openmetrics 和 --json 不能同时使用: 只能选一种输出格式"},
        {{"--openmetrics", "--loaded", "1"}, metricsOnly},
        {{"--who-loaded", "/usr/lib", "--openmetrics"}, metricsOnly},
        {{"--openmetrics", "--copy", "1", "/tmp"}, metricsOnly},
        {{"--verify", "1", "--openmetrics"}, metricsOnly}, // counts of the machine, not one process
        {{"--verify=x"}, "无效的进程ID: x"},
        {{"--openmetrics"}, "没有给出命令"},
        {{"--list", "--output"}, "选项 --output 需要一个参数: FILE"},
        {{"--list", "--output", "a", "--output=b"}, "选项 --output 只能给出一次"},
    };
    for (const auto& row : rows) {
        const Answer answer = Kovalin(row.args);
        EXPECT_EQ(answer.status, 2) << row.message;
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "kovalin: " + row.message + " (运行 kovalin --help 查看用法)\n");
    }
    const std::string help = Kovalin({"--help"}).out;
    for (const char* option : {"--openmetrics", "--output FILE"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// For node_exporter: the counts (a kernel thread has nothing to read, and is not counted as
// unreadable: only processes the user was denied are), and for --stale one series
// for the process that needs a restart, with its number of stale files.
// Each process that needs a restart with the unit it runs in: a field after the others, a
// member, a label; and by unit, one line for each, in the order an administrator acts on them.
TEST(CommandLine, StaleProcessesByUnit) {
    FixtureTree tree;
    const struct {
        unsigned id;
        const char* cgroup;
    } processes[] = {
        {20, "0::/user.slice/user-4242424.slice/user@4242424.service/app.slice/pipewire.service\n"},
        {21, "0::/system.slice/nginx.service\n"},
        {22, "0::/system.slice/nginx.service\n"},
        {23, "0::/\n"},
        {24, "0::/system.slice/docker-beef.scope\n"},
        {25, "0::/system.slice/cron.service\n"},
    };
    for (const auto& process : processes) {
        tree.AddProcess(process.id, "/usr/bin/p" + std::to_string(process.id),
                        (ExecLine(0x1000, "/usr/bin/p" + std::to_string(process.id)) +
                         ExecLine(0x2000, "/usr/lib/libold.so (deleted)"))
                            .c_str());
        tree.AddFile(process.id, "cgroup", process.cgroup);
    }
    tree.AddProcess(26, "/usr/bin/fresh", ExecLine(0x1000, "/usr/bin/fresh").c_str());
    tree.AddFile(26, "cgroup", "0::/system.slice/fresh.service\n");

    Answer answer = Kovalin({"--stale"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out,
              "20\tp20\t/usr/lib/libold.so (deleted)\tuser@4242424.service/pipewire.service\n"
              "21\tp21\t/usr/lib/libold.so (deleted)\tnginx.service\n"
              "22\tp22\t/usr/lib/libold.so (deleted)\tnginx.service\n"
              "23\tp23\t/usr/lib/libold.so (deleted)\t-\n"
              "24\tp24\t/usr/lib/libold.so (deleted)\tdocker-beef.scope\n"
              "25\tp25\t/usr/lib/libold.so (deleted)\tcron.service\n");
    answer = Kovalin({"--stale", "--json"});
    for (const char* unit :
         {"\"unit\": {\"kind\": \"user-service\", \"name\": \"pipewire.service\", \"uid\": "
          "4242424}",
          "\"unit\": {\"kind\": \"service\", \"name\": \"nginx.service\"}}", "\"unit\": null}",
          "\"unit\": {\"kind\": \"container\", \"name\": \"docker-beef.scope\", \"container\": "
          "\"beef\"}}"})
        EXPECT_NE(answer.out.find(unit), std::string::npos) << unit << "\n" << answer.out;
    answer = Kovalin({"--stale", "--openmetrics"});
    EXPECT_NE(
        answer.out.find("pid=\"21\",name=\"p21\",path=\"/usr/bin/p21\",unit=\"nginx.service\"} 1"),
        std::string::npos)
        << answer.out;
    EXPECT_EQ(PromtoolComplaints(answer.out), "");

    answer = Kovalin({"--stale", "--units"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "cron.service\tservice\t-\t25\n"
                          "nginx.service\tservice\t-\t21,22\n"
                          "pipewire.service\tuser-service\t4242424\t20\n"
                          "docker-beef.scope\tcontainer\t-\t24\n"
                          "-\tnone\t-\t23\n");
    answer = Kovalin({"--units", "--stale", "--json"});
    EXPECT_EQ(answer.out.rfind("{\"units\": [\n{\"kind\": \"service\", \"name\": \"cron.service\", "
                               "\"processes\": [{\"pid\": 25, \"name\": \"p25\"}]},\n",
                               0),
              0u)
        << answer.out;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--list", "--units"}, {"--stale", "--units", "--openmetrics"}}) {
        answer = Kovalin(args);
        EXPECT_EQ(answer.status, KOVALIN_EXIT_USAGE) << args[0];
        EXPECT_NE(answer.err.find("--units 只能与 --stale 一起使用"), std::string::npos)
            << answer.err;
    }
}

TEST_F(CommandLineFixture, MetricsForNodeExporter) {
    Answer answer = Kovalin({"--stale", "--openmetrics"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.err, "");
    EXPECT_EQ(
        MetricsWithoutHelp(answer.out),
        "# TYPE kovalin_processes gauge\n"
        "kovalin_processes 5\n"
        "# TYPE kovalin_processes_unreadable gauge\n"
        "kovalin_processes_unreadable 0\n"
        "# TYPE kovalin_processes_lists_cut gauge\n"
        "kovalin_processes_lists_cut 0\n"
        "# TYPE kovalin_processes_need_restart gauge\n"
        "kovalin_processes_need_restart 1\n"
        "# TYPE kovalin_processes_need_restart_unlisted gauge\n"
        "kovalin_processes_need_restart_unlisted 0\n"
        "# TYPE kovalin_process_stale_files gauge\n"
        "kovalin_process_stale_files{pid=\"10\",name=\"app\",path=\"/usr/bin/app\",unit=\"\"} 1\n"
        "# TYPE kovalin_read_duration_seconds gauge\n"
        "kovalin_read_duration_seconds D\n"
        "# EOF\n");
    EXPECT_EQ(PromtoolComplaints(answer.out), "");

    answer = Kovalin({"--openmetrics", "--list"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(MetricsWithoutHelp(answer.out), "# TYPE kovalin_processes gauge\n"
                                              "kovalin_processes 5\n"
                                              "# TYPE kovalin_processes_unreadable gauge\n"
                                              "kovalin_processes_unreadable 0\n"
                                              "# TYPE kovalin_processes_lists_cut gauge\n"
                                              "kovalin_processes_lists_cut 0\n"
                                              "# TYPE kovalin_read_duration_seconds gauge\n"
                                              "kovalin_read_duration_seconds D\n"
                                              "# EOF\n");
    EXPECT_EQ(PromtoolComplaints(answer.out), "");
}

// However many processes need a restart, at most 100 have a series: those with the most stale
// files, then the lowest pids; a gauge counts the others. Their long names and paths are cut.
TEST(CommandLineOutput, MetricsKeepAHundredSeriesWithShortLabels) {
    FixtureTree tree;
    const std::string folder = "/opt/" + std::string(300, 'd');
    std::vector<std::pair<unsigned, unsigned>> ranked; // (stale files, pid)
    for (unsigned pid = 100; pid < 250; ++pid) {
        // 37 processes with 4 stale files, 37 with 3, 38 with 2 (of which the 26 lowest pids
        // make 100), 38 with 1; some with a name and a path far past 256 bytes as written.
        const unsigned nStale = pid % 4 + 1;
        const std::string program = pid % 20 == 3 ? folder + "/" + std::string(200, '\xff')
                                                  : "/usr/bin/app" + std::to_string(pid);
        std::string maps = ExecLine(0x1000, program);
        for (unsigned k = 0; k < nStale; ++k)
            maps +=
                ExecLine(0x10000ul * (k + 1), "/usr/lib/lib" + std::to_string(k) + ".so (deleted)");
        tree.AddProcess(pid, program, maps.c_str());
        ranked.emplace_back(nStale, pid);
    }
    tree.AddProcess(300, "/usr/bin/fresh", ExecLine(0x1000, "/usr/bin/fresh").c_str());
    std::sort(ranked.begin(), ranked.end(), [](auto a, auto b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::map<unsigned, unsigned> expected; // pid: stale files
    for (std::size_t i = 0; i < 100; ++i)
        expected[ranked[i].second] = ranked[i].first;

    const Answer answer = Kovalin({"--stale", "--openmetrics"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(PromtoolComplaints(answer.out), "");
    const std::string text = MetricsWithoutHelp(answer.out);
    for (const char* line : {"kovalin_processes 151\n", "kovalin_processes_need_restart 150\n",
                             "kovalin_processes_need_restart_unlisted 50\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    const std::regex series(
        R"re(kovalin_process_stale_files\{pid="(\d+)",name="((?:[^"\\]|\\.)*)",)re"
        R"re(path="((?:[^"\\]|\\.)*)",unit="[^"]*"\} (\d+)\n)re");
    const std::string cut = "\xe2\x80\xa6";
    std::string escapes; // of the long name's first bytes: \\xff is 5 bytes as written
    for (int k = 0; k < 50; ++k)
        escapes += "\\\\xff";
    std::map<unsigned, unsigned> listed;
    for (std::sregex_iterator it(text.begin(), text.end(), series), end; it != end; ++it) {
        const unsigned pid = static_cast<unsigned>(std::stoul((*it)[1]));
        listed[pid] = static_cast<unsigned>(std::stoul((*it)[4]));
        // Cut where the mark still fits, and never inside an escape.
        if (pid % 20 == 3) {
            EXPECT_EQ((*it)[2], escapes + cut);
            EXPECT_EQ((*it)[3], folder.substr(0, 253) + cut);
        }
    }
    EXPECT_EQ(listed, expected);
}

// --output FILE: the whole answer replaces the file in one step, as a new file with the
// umask's permissions (a link at that name is replaced, not followed), and nothing else is
// left in the folder. A command that fails before it answers leaves the file as it was; one
// that answers and then fails (nobody loaded the file) writes it; a file that cannot be
// written is said (exit 4).
TEST_F(CommandLineFixture, OutputReplacesTheFileWhole) {
    TempDir into;
    const std::string file = into.path + "/kovalin.prom";
    std::ofstream(into.path + "/other") << "other";
    fs::create_symlink("other", file);
    const mode_t mask = umask(022);
    Answer answer = Kovalin({"--stale", "--openmetrics", "--output", file});
    umask(mask);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "");
    EXPECT_EQ(MetricsWithoutHelp(ReadAll(file)),
              MetricsWithoutHelp(Kovalin({"--stale", "--openmetrics"}).out));
    EXPECT_EQ(ReadAll(into.path + "/other"), "other");
    struct stat written;
    ASSERT_EQ(lstat(file.c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 07777, 0644u);

    // Any command, any format.
    const std::string loaded = Kovalin({"--json", "--loaded", "10"}).out;
    EXPECT_EQ(Kovalin({"--output=" + file, "--json", "--loaded", "10"}).status, 0);
    EXPECT_EQ(ReadAll(file), loaded);
    answer = Kovalin({"--loaded", "99", "--output", file});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(ReadAll(file), loaded);
    const std::string unused = into.path + "/other";
    answer = Kovalin({"--json", "--who-loaded", unused, "--output", file});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(ReadAll(file),
              "{\"file\": \"" + unused + "\", \"processes\": [], \"unreadable\": 0}\n");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(into.path))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kovalin.prom", "other"}));

    fs::create_directory(into.path + "/folder");
    const struct {
        std::string file, why;
    } rows[] = {
        {into.path + "/none/kovalin.prom", "文件不存在"},
        {into.path + "/folder", "已有同名的文件夹"},
        {into.path + "/other/kovalin.prom", "不是文件夹"},
    };
    for (const auto& row : rows) {
        answer = Kovalin({"--list", "--output", row.file});
        EXPECT_EQ(answer.status, 4) << row.file;
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.err, "kovalin: 无法写入文件 " + row.file + ": " + row.why + "\n");
    }
}

// node_exporter's folder as Debian lays it out: a folder of root's in one of another
// account's (here nobody's), which swaps it for a link to a folder of root's. Run as root,
// --output writes nothing there and says why, as --copy does of that folder; a path through
// a link of root's still leads to the folder.
TEST(CommandLineLive, OutputThroughAFolderAnotherUserMaySwap) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder of another user (nobody) takes root to make";
    TempDir base;
    const std::string account = base.path + "/prometheus", textfiles = account + "/node-exporter";
    const std::string secret = base.path + "/secret", file = textfiles + "/kovalin.prom";
    fs::create_directory(account);
    fs::create_directory(textfiles);
    fs::create_directory(secret);
    ASSERT_EQ(chmod(base.path.c_str(), 0755), 0);
    ASSERT_EQ(chown(account.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    EXPECT_EQ(Kovalin({"--stale", "--openmetrics", "--output", file}).status, 0);
    EXPECT_TRUE(ReadAll(file).ends_with("# EOF\n"));

    // The account swaps the folder for a link, as it may.
    const auto swap = [&] {
        return BecomeNobody() && rename(textfiles.c_str(), (account + "/old").c_str()) == 0 &&
               symlink(secret.c_str(), textfiles.c_str()) == 0;
    };
    ASSERT_EQ(InChild([&] { return swap() ? 0 : 1; }), 0);
    const std::string why = "路径中的链接位于其他用户可以更改的文件夹中, 不予跟随";
    Answer answer = Kovalin({"--stale", "--openmetrics", "--output", file});
    EXPECT_EQ(answer.status, 4);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "kovalin: 无法写入文件 " + file + ": " + why + "\n");
    answer = Kovalin({"--copy", std::to_string(getpid()), textfiles});
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, "kovalin: 无法使用文件夹 " + textfiles + ": " + why + "\n");
    EXPECT_TRUE(fs::is_empty(secret));

    const std::string linked = base.path + "/textfiles";
    fs::create_directory_symlink(account + "/old", linked);
    EXPECT_EQ(Kovalin({"--list", "--openmetrics", "--output", linked + "/kovalin.prom"}).status, 0);
    EXPECT_TRUE(ReadAll(account + "/old/kovalin.prom").starts_with("# HELP kovalin_processes "));
}

// A library replaced by a rename over it and one deleted, mapped by a live process; a process
// that maps the new file is not stale.
TEST(CommandLineLive, StaleFilesOfLiveProcesses) {
    PrivateTestProgram copy;
    const std::string replaced = copy.folder.path + "/libreplaced.so";
    const std::string deleted = copy.folder.path + "/libdeleted.so";
    const std::string named = copy.folder.path + "/libnamed.so (deleted)";
    for (const std::string& path : {replaced, deleted, named})
        fs::copy_file(copy.library, path);
    ChildProcess old({copy.program, replaced, deleted, named});
    ASSERT_TRUE(old.WaitForMapping("libnamed.so (deleted)"));
    fs::copy_file(copy.library, replaced + ".new");
    ASSERT_EQ(std::rename((replaced + ".new").c_str(), replaced.c_str()), 0);
    fs::remove(deleted);
    std::ofstream(deleted + " (deleted)") << "not the file it loaded";
    ChildProcess fresh({copy.program, replaced});
    ASSERT_TRUE(fresh.WaitForMapping("libreplaced.so"));

    ProcessSnapshot snapshot;
    CProcessTools tools;
    ASSERT_EQ(tools.BuildProcessList(snapshot), 0);
    std::vector<std::string> stale;
    DWORD nOld = 0, nFresh = 99;
    for (DWORD i = 0; i < snapshot.nCount; ++i) {
        const ProcessRecord& record = snapshot.pRecords[i];
        if (record.dwProcessId == static_cast<DWORD>(fresh.pid()))
            nFresh = tools.CountStaleFiles(record);
        if (record.dwProcessId != static_cast<DWORD>(old.pid()))
            continue;
        nOld = tools.CountStaleFiles(record);
        for (DWORD j = 0; j < record.nModuleCount; ++j)
            if (tools.IsStaleFile(record, j))
                stale.emplace_back(record.pModules[j].strPath);
    }
    EXPECT_EQ(nOld, 2u);
    std::sort(stale.begin(), stale.end());
    EXPECT_EQ(stale, (std::vector<std::string>{deleted + " (deleted)", replaced + " (deleted)"}));
    EXPECT_EQ(nFresh, 0u);

    const std::string pid = std::to_string(old.pid());
    // After each file, the unit the process runs in (where the tests run in one).
    const std::string unit = "\t" + UnitField(old.pid()) + "\n";
    Answer answer = Kovalin({"--stale"});
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.out.find(pid + "\tkovalin_testprog\t" + replaced + " (deleted)" + unit),
              std::string::npos)
        << answer.out;
    EXPECT_NE(answer.out.find(pid + "\tkovalin_testprog\t" + deleted + " (deleted)" + unit),
              std::string::npos);
    EXPECT_EQ(answer.out.find(named), std::string::npos);
    EXPECT_EQ(answer.out.find(std::to_string(fresh.pid()) + "\t"), std::string::npos);

    // The file named like a deleted one goes too: now the kernel marks it twice.
    fs::remove(named);
    answer = Kovalin({"--stale"});
    EXPECT_NE(answer.out.find(pid + "\tkovalin_testprog\t" + named + " (deleted)" + unit),
              std::string::npos)
        << answer.out;
}

// What --copy says of each file, and its exit status, for a process that loaded two files
// of one name from two folders: into an empty folder, into the folders its files come from,
// and into a folder where another folder is in the way of one file.
TEST(CommandLineLive, CopiesWhatAProcessLoadedAndSaysWhy) {
    PrivateTestProgram copy;
    TempDir a, b;
    for (const TempDir* folder : {&a, &b})
        std::ofstream(folder->path + "/libdup.so") << std::string(4096, folder == &a ? 'a' : 'b');
    ChildProcess child({copy.program, a.path + "/libdup.so", b.path + "/libdup.so"});
    ASSERT_TRUE(child.WaitForMapping(b.path + "/libdup.so"));
    const std::string pid = std::to_string(child.pid());
    // Which of the two comes first among its loaded files (their order is the mappings').
    ProcessSnapshot snapshot;
    ASSERT_EQ(CProcessTools().BuildProcessList(snapshot), 0);
    const ProcessRecord* record = snapshot.Find(static_cast<DWORD>(child.pid()));
    ASSERT_NE(record, nullptr);
    std::vector<std::string> dups;
    for (DWORD j = 0; j < record->nModuleCount; ++j)
        if (record->pModules[j].strFileName == "libdup.so")
            dups.emplace_back(record->pModules[j].strPath);
    ASSERT_EQ(dups.size(), 2u);
    const std::string& earlier = dups[0];
    const std::string& later = dups[1];
    const std::string earlierFolder = fs::path(earlier).parent_path();

    TempDir fresh, blocked;
    fs::create_directory(blocked.path + "/libkovalin_testlib.so");
    const std::string alreadyCopied =
        "skipped\t" + later + "\t%/libdup.so\t本次复制已写入同名的文件";
    const struct {
        std::string folder;
        std::vector<std::string> lines; // % stands for the folder
        int nNotCopied;                 // not in the folder afterwards
    } rows[] = {
        {fresh.path,
         {"copied\t" + copy.program + "\t%/kovalin_testprog",
          "copied\t" + copy.library + "\t%/libkovalin_testlib.so",
          "copied\t" + earlier + "\t%/libdup.so", alreadyCopied},
         1},
        {copy.folder.path,
         {"skipped\t" + copy.program + "\t%/kovalin_testprog\t目标就是源文件本身",
          "skipped\t" + copy.library + "\t%/libkovalin_testlib.so\t目标就是源文件本身",
          "copied\t" + earlier + "\t%/libdup.so", alreadyCopied},
         1},
        {earlierFolder,
         {"copied\t" + copy.program + "\t%/kovalin_testprog",
          "skipped\t" + earlier + "\t%/libdup.so\t目标就是源文件本身",
          "skipped\t" + later + "\t%/libdup.so\t目标是该进程加载的另一个文件"},
         1},
        {blocked.path,
         {"failed\t" + copy.library + "\t%/libkovalin_testlib.so\t已有同名的文件夹",
          "copied\t" + earlier + "\t%/libdup.so", alreadyCopied},
         2},
    };
    for (const auto& row : rows) {
        const Answer answer = Kovalin({"--copy", pid, row.folder});
        // A file skipped as the one already there is in the folder; the others are not.
        EXPECT_EQ(answer.status, 3) << row.folder << "\n" << answer.out;
        EXPECT_EQ(answer.err, "kovalin: " + std::to_string(row.nNotCopied) + " 个文件未能复制\n")
            << row.folder;
        for (std::string line : row.lines) {
            line.replace(line.find('%'), 1, row.folder);
            EXPECT_NE(answer.out.find(line + "\n"), std::string::npos) << line << "\nnot in\n"
                                                                       << answer.out;
        }
        // Every other file is copied.
        std::size_t nCopied = 0, nOthers = 0;
        for (std::size_t at = 0; (at = answer.out.find("copied\t", at)) != std::string::npos; ++at)
            nCopied += at == 0 || answer.out[at - 1] == '\n';
        for (const std::string& line : row.lines)
            nOthers += line.rfind("copied", 0) == 0 ? 0 : 1;
        EXPECT_EQ(nCopied + nOthers, record->nModuleCount) << answer.out;
    }
    EXPECT_EQ(ReadAll(fresh.path + "/libdup.so"), ReadAll(earlier));
    EXPECT_EQ(ReadAll(a.path + "/libdup.so"), std::string(4096, 'a'));
    EXPECT_EQ(ReadAll(b.path + "/libdup.so"), std::string(4096, 'b'));

    // JSON says the same, with a key for each reason; "copied" stays for the scripts that
    // read it.
    TempDir json;
    const Answer answer = Kovalin({"--json", "--copy", pid, json.path + "/"});
    EXPECT_EQ(answer.status, 3);
    EXPECT_NE(answer.out.find(
                  "{\"source\": \"" + later + "\", \"destination\": \"" + json.path +
                  "/libdup.so\", \"copied\": false, \"status\": \"skipped\", "
                  "\"reason\": \"already_copied\", \"message\": \"本次复制已写入同名的文件\"}"),
              std::string::npos)
        << answer.out;
    EXPECT_NE(answer.out.find("{\"source\": \"" + copy.program + "\", \"destination\": \"" +
                              json.path +
                              "/kovalin_testprog\", \"copied\": true, \"status\": "
                              "\"copied\"}"),
              std::string::npos);

    // Into the folder the files came from, with nothing else: all of them are there.
    PrivateTestProgram alone;
    ChildProcess only({alone.program});
    ASSERT_TRUE(only.WaitForMapping("libkovalin_testlib.so"));
    EXPECT_EQ(Kovalin({"--copy", std::to_string(only.pid()), alone.folder.path}).status, 0);
}

// As a user without privileges (nobody, through setpriv), --copy says why a file or a folder
// could not be used: a file that may not be read, one deleted, one replaced by another since
// it was loaded; a folder that may not be written into, one that may not be entered, one
// inside a folder that may not be entered, and one that is not there.
TEST(CommandLineProgram, CopySaysWhyToAnUnprivilegedUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "running the program as another user (nobody) takes root";
    PrivateTestProgram copy;
    ASSERT_EQ(chmod(copy.folder.path.c_str(), 0755), 0);
    const std::string unreadable = copy.folder.path + "/libunreadable.so";
    const std::string deleted = copy.folder.path + "/libdeleted.so";
    const std::string replaced = copy.folder.path + "/libreplaced.so";
    for (const std::string& path : {unreadable, deleted, replaced})
        fs::copy_file(copy.library, path);
    ChildProcess child({copy.program, unreadable, deleted, replaced}, BecomeNobody);
    ASSERT_TRUE(child.WaitForMapping("/libreplaced.so"));
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    fs::remove(deleted);
    fs::copy_file(copy.library, replaced + ".new");
    fs::rename(replaced + ".new", replaced);

    TempDir places, logs;
    ASSERT_EQ(chmod(places.path.c_str(), 0755), 0);
    const std::string writable = places.path + "/writable", readOnly = places.path + "/read-only";
    const std::string closed = places.path + "/closed", shut = places.path + "/shut";
    for (const auto& [folder, mode] : {std::pair{writable, 0777}, std::pair{readOnly, 0555},
                                       std::pair{closed, 0700}, std::pair{shut, 0666}}) {
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
    }
    fs::create_directory(closed + "/inner");
    const struct {
        std::string folder;
        int status;
        std::vector<std::string> lines; // % stands for the folder
        std::string err;
    } rows[] = {
        {writable,
         3,
         {"copied\t" + copy.library + "\t%/libkovalin_testlib.so",
          "failed\t" + unreadable + "\t%/libunreadable.so\tpermission denied",
          "failed\t" + deleted + " (deleted)\t%/libdeleted.so (deleted)\tno such file",
          "failed\t" + replaced +
              " (deleted)\t%/libreplaced.so (deleted)\t"
              "not the file the process loaded any more"},
         "kovalin: files not copied: 3\n"},
        {readOnly,
         3,
         {"failed\t" + copy.program + "\t%/kovalin_testprog\tpermission denied",
          "failed\t" + copy.library + "\t%/libkovalin_testlib.so\tpermission denied"},
         ""},
        {shut, 1, {}, "kovalin: no permission to enter the folder: " + shut + "\n"},
        {closed + "/inner",
         1,
         {},
         "kovalin: no permission to enter the folder: " + closed + "/inner\n"},
        {places.path + "/missing",
         1,
         {},
         "kovalin: not an existing folder: " + places.path + "/missing\n"},
    };
    for (const auto& row : rows) {
        // In English, which tells the reasons from the Chinese of the tests above.
        const std::string command =
            "setpriv --reuid=65534 --regid=65534 --clear-groups env LC_ALL=en_US.UTF-8 "
            "LANGUAGE=en '" KOVALIN_PROGRAM_PATH "' --copy " +
            std::to_string(child.pid()) + " '" + row.folder + "' >'" + logs.path + "/out' 2>'" +
            logs.path + "/err'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        const std::string out = ReadAll(logs.path + "/out"), err = ReadAll(logs.path + "/err");
        EXPECT_EQ(WEXITSTATUS(status), row.status) << row.folder << "\n" << out << err;
        if (!row.err.empty()) {
            EXPECT_EQ(err, row.err);
        }
        if (row.lines.empty()) {
            EXPECT_EQ(out, "");
        }
        for (std::string line : row.lines) {
            line.replace(line.find('%'), 1, row.folder);
            EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\nnot in\n" << out;
        }
    }
}

// Whether a C1 control (U+0080 to U+009F, or a lone byte 0x80 to 0x9F that is no part of a
// UTF-8 character) is in the text: a terminal would take it as a command.
bool HasC1Control(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((length == 0 && byte >= 0x80 && byte <= 0x9F) || (length > 1 && cp <= 0x9F))
            return true;
        i += length == 0 ? 1 : length;
    }
    return false;
}

// A live process whose program and library are named with C1 controls: every form of output
// and every message names them escaped, and none reaches the terminal.
TEST(CommandLineLive, NamesWithC1ControlsReachNoTerminal) {
    PrivateTestProgram copy;
    // CSI as a character and as a lone byte, beside a character whose UTF-8 holds 0x80.
    const std::string name = "kv-\xc2\x9bK-\x9bK-\xc3\x80";
    const std::string escapedName = "kv-\\xc2\\x9bK-\\x9bK-\xc3\x80";
    const std::string jsonName = "kv-\\u009bK-\xef\xbf\xbdK-\xc3\x80";
    const std::string program = copy.folder.path + "/" + name;
    const std::string library = copy.folder.path + "/lib\xc2\x85.so";
    const std::string escapedLibrary = copy.folder.path + "/lib\\xc2\\x85.so";
    fs::copy_file(copy.program, program);
    fs::copy_file(copy.library, library);
    ChildProcess child({program, library});
    ASSERT_TRUE(child.WaitForMapping("/lib\xc2\x85.so"));
    const std::string pid = std::to_string(child.pid());
    TempDir into;

    const std::string line = pid + "\t" + escapedName + "\t" + copy.folder.path + "/" + escapedName;
    const struct {
        std::vector<std::string> args;
        std::string expected;      // in the output, or in the message
        std::string readBack = ""; // JSON: a name's bytes, as StrictlyRead gives them
    } rows[] = {
        {{"--list"}, line + "\n"},
        {{"--list", "--json"}, "\"name\": \"" + jsonName + "\"", ReadBack("path", program)},
        {{"--loaded", pid}, "lib\\xc2\\x85.so\t" + escapedLibrary + "\n"},
        {{"--loaded", pid, "--json"}, "\"name\": \"lib\\u0085.so\""},
        {{"--who-loaded", library}, line + "\n"},
        {{"--who-loaded", library, "--json"},
         "\"file\": \"" + copy.folder.path + "/lib\\u0085.so\""},
        {{"--copy", pid, into.path}, into.path + "/" + escapedName},
        {{"--copy", pid, into.path, "--json"},
         into.path + "/" + jsonName,
         ReadBack("destination", into.path + "/" + name)},
        {{"--who-loaded", program + ".none"},
         "kovalin: 文件不存在: " + copy.folder.path + "/" + escapedName + ".none\n"},
        {{"--copy", pid, program + ".none"}, copy.folder.path + "/" + escapedName + ".none"},
        {{"--stale"},
         pid + "\t" + escapedName + "\t" + escapedLibrary + " (deleted)\t" +
             UnitField(child.pid()) + "\n"},
        {{"--stale", "--json"},
         "\"stale_files\": [\"" + copy.folder.path + "/lib\\u0085.so (deleted)\"]"},
    };
    for (const auto& row : rows) {
        if (row.args[0] == "--stale")
            fs::remove(library); // stale from here on
        const Answer answer = Kovalin(row.args);
        const std::string what = row.args[0] + " " + row.args.back();
        EXPECT_FALSE(HasC1Control(answer.out)) << what << ": " << answer.out;
        EXPECT_FALSE(HasC1Control(answer.err)) << what << ": " << answer.err;
        EXPECT_NE((answer.out + answer.err).find(row.expected), std::string::npos)
            << what << ": " << answer.out << answer.err;
        if (std::find(row.args.begin(), row.args.end(), "--json") == row.args.end())
            continue;
        const std::string read = StrictlyRead(answer.out);
        EXPECT_EQ(read.rfind("python3 failed", 0), std::string::npos) << what << ": " << read;
        EXPECT_NE(read.find(row.readBack), std::string::npos) << what << ": " << read;
    }
}

// The program itself, without a display and with one that is not there: it answers, and the
// toolkit's libraries (and its windows' module) are never loaded.
TEST(CommandLineProgram, AnswersWithoutTheToolkit) {
    ChildProcess child({TestProgramPath()});
    ASSERT_TRUE(child.WaitForMapping("libkovalin_testlib.so"));
    TempDir logs;
    for (const char* display : {"", "DISPLAY=:4242 "}) {
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + display +
                                    "LD_DEBUG=files '" KOVALIN_PROGRAM_PATH "' --who-loaded '" +
                                    TestLibraryPath() + "' >'" + logs.path + "/out' 2>'" +
                                    logs.path + "/err'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 0) << command << "\n" << ReadAll(logs.path + "/err");
        EXPECT_NE(
            ReadAll(logs.path + "/out").find(std::to_string(child.pid()) + "\tkovalin_testprog\t"),
            std::string::npos)
            << display;
        const std::string loaded = ReadAll(logs.path + "/err");
        EXPECT_NE(loaded.find("file=libstdc++"), std::string::npos) << "LD_DEBUG said nothing";
        for (const char* library : {"libgtk", "libgdk", "libwx_", "libX11", "libkovalin-gui"})
            EXPECT_EQ(loaded.find(library), std::string::npos) << library << " was loaded";
    }
}

// Started without arguments over SSH, or with a wrong DISPLAY: it says that it has no display,
// which it tried, and that the command line needs none.
TEST(CommandLineProgram, SaysWhenItHasNoDisplay) {
    TempDir logs;
    const struct {
        const char* display;
        std::string message;
    } rows[] = {
        {"DISPLAY=:999", "无法打开显示 DISPLAY=:999, 无法打开窗口。"},
        {"", "没有可打开的显示 (DISPLAY 和 WAYLAND_DISPLAY 都没有设置), 无法打开窗口。"},
    };
    for (const auto& row : rows) {
        // No Wayland socket either: GTK tries one in XDG_RUNTIME_DIR when none is named.
        const std::string command =
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR LC_ALL=C.UTF-8 "
                        "LANGUAGE= ") +
            row.display + " '" KOVALIN_PROGRAM_PATH "' >'" + logs.path + "/out' 2>'" + logs.path +
            "/err'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 1) << row.display;
        EXPECT_EQ(ReadAll(logs.path + "/out"), "");
        EXPECT_EQ(ReadAll(logs.path + "/err"),
                  "kovalin: " + row.message + "命令行不需要显示: 运行 kovalin --help 查看用法\n");
    }
}

} // namespace

namespace {

// A user who may not read every process is told on standard error, once, how many its answer
// leaves out; the answers and their statuses stay. Root reads them and is told nothing.
TEST(CommandLineLive, SaysHowManyProcessesCouldNotBeRead) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for processes another user may not read";
    ChildProcess rootChild({TestProgramPath()});
    ASSERT_TRUE(rootChild.WaitForMapping("libkovalin_testlib.so"));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string left = "^kovalin: [1-9][0-9]* 个进程无法读取; 以 root 身份运行可包括它们\n$";
    const std::string counted = "\\], \"unreadable\": [1-9][0-9]*\\}\n$";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err; // a pattern
        std::string out; // a pattern
    } rows[] = {
        {{"--list"}, 0, left, ""},
        {{"--stale"}, 0, left, ""},
        {{"--json", "--who-loaded", self}, 0, left, counted},
        {{"--json", "--list"}, 0, left, counted},
        // About one process: why it cannot be read, and what can; nothing of the others.
        {{"--loaded", std::to_string(rootChild.pid())},
         4,
         "^kovalin: 无法读取进程 " + std::to_string(rootChild.pid()) +
             " 加载的文件: 它属于其他用户, 没有权限读取。以 root 身份运行, 或在窗口中按 "
             "全部进程..., 可以读取\n$",
         "^$"},
    };
    for (const auto& row : rows) {
        const Answer answer = KovalinUnprivileged(row.args);
        EXPECT_EQ(answer.status, row.status) << row.args[0];
        EXPECT_TRUE(std::regex_search(answer.err, std::regex(row.err)))
            << row.args[0] << ": " << answer.err;
        EXPECT_TRUE(std::regex_search(answer.out, std::regex(row.out)))
            << row.args[0] << ": "
            << answer.out.substr(answer.out.size() - std::min<std::size_t>(answer.out.size(), 200));
    }
    const Answer asRoot = Kovalin({"--list"});
    EXPECT_EQ(asRoot.status, 0);
    EXPECT_EQ(asRoot.err, "");
}

} // namespace
