#include "app/CommandLine.h"

#include "app/OutputWriter.h"
#include "framework/Afx.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "ui/resources/Resource.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef KOVALIN_VERSION
#error "the build gives the project's version"
#endif

namespace {

enum class Command {
    None,
    List,
    Loaded,
    WhoLoaded,
    Stale,
    Copy,
    Json,
    Metrics,
    Output,
    Units,
    Verify,
    Help,
    Version
};

struct Option {
    std::string_view name;
    Command command;
    int nArguments;
    const char* pszArguments; // as the help names them
};

constexpr Option kOptions[] = {
    {"--list", Command::List, 0, ""},
    {"--loaded", Command::Loaded, 1, "PID"},
    {"--who-loaded", Command::WhoLoaded, 1, "FILE"},
    {"--stale", Command::Stale, 0, ""},
    {"--copy", Command::Copy, 2, "PID FOLDER"},
    {"--json", Command::Json, 0, ""},
    {"--openmetrics", Command::Metrics, 0, ""},
    {"--output", Command::Output, 1, "FILE"},
    {"--units", Command::Units, 0, ""},
    {"--verify", Command::Verify, 0, "[PID]"}, // PID optional: the next argument, if a number
    {"--help", Command::Help, 0, ""},
    {"-h", Command::Help, 0, ""},
    {"--version", Command::Version, 0, ""},
};

// Where a unit stands among the units to restart: by kind (the system's services first, no
// unit last), then by user, then by name.
using UnitKey = std::tuple<int, DWORD, std::string, std::string>;
UnitKey KeyOf(const ProcessUnit& unit) {
    return {static_cast<int>(unit.kind == UnitKind::None ? 100 : static_cast<int>(unit.kind)),
            unit.dwUserId, std::string(unit.strName.View()), std::string(unit.strContainer.View())};
}

// A string resource with up to two texts inserted.
CString Message(UINT nID, const char* lpsz1 = "", const char* lpsz2 = "") {
    CString strText;
    strText.FormatMessage(AfxLoadString(nID), lpsz1, lpsz2);
    return strText;
}

// What the user named, as it goes into a message: one line whatever it holds.
CString Named(std::string_view bytes) { return CString(EscapeField(bytes)); }

CString Decimal(DWORD n) {
    CString strText;
    strText.Format("%u", static_cast<unsigned>(n));
    return strText;
}

bool ParseProcessId(std::string_view text, DWORD& dwProcessId) {
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 0xFFFFFFFFull)
        return false;
    dwProcessId = static_cast<DWORD>(value);
    return true;
}

// Why a copy skipped a file or did not copy it: the key that JSON gives it, and its text.
struct CopyReasonText {
    CopyReason reason;
    const char* key;
    UINT nID;
};

constexpr CopyReasonText kCopyReasons[] = {
    {CopyReason::AlreadyCopied, "already_copied", IDS_COPY_ALREADY_COPIED},
    {CopyReason::IsSource, "destination_is_source", IDS_COPY_IS_SOURCE},
    {CopyReason::IsLoadedFile, "destination_is_loaded_file", IDS_COPY_IS_LOADED_FILE},
    {CopyReason::Exists, "exists", IDS_COPY_EXISTS},
    {CopyReason::NotFound, "not_found", IDS_COPY_NOT_FOUND},
    {CopyReason::NotFolder, "not_folder", IDS_COPY_NOT_FOLDER},
    {CopyReason::NotLoadedFile, "not_loaded_file", IDS_COPY_NOT_LOADED_FILE},
    {CopyReason::AccessDenied, "permission_denied", IDS_COPY_ACCESS_DENIED},
    {CopyReason::NoSpace, "no_space", IDS_COPY_NO_SPACE},
    {CopyReason::ReadOnly, "read_only", IDS_COPY_READ_ONLY},
    {CopyReason::FolderInTheWay, "folder_in_the_way", IDS_COPY_FOLDER_IN_THE_WAY},
    {CopyReason::FolderGone, "folder_gone", IDS_COPY_FOLDER_GONE},
    {CopyReason::NoName, "no_name", IDS_COPY_NO_NAME},
    {CopyReason::SystemError, "system_error", IDS_COPY_SYSTEM_ERROR},
    {CopyReason::UntrustedLink, "untrusted_link", IDS_COPY_UNTRUSTED_LINK},
};

// The reason's entry, and its text; the key is null for a file that was copied.
const char* CopyReasonOf(const CopyResult& result, CString& strText) {
    for (const CopyReasonText& entry : kCopyReasons)
        if (entry.reason == result.reason) {
            strText = Message(entry.nID, GetErrorName(result.nError).c_str());
            return entry.key;
        }
    strText.Empty();
    return nullptr;
}

class CCommandLine {
public:
    CCommandLine(std::ostream& out, std::ostream& err) : m_out(out), m_err(err) {}

    int Run(int argc, char** argv);

private:
    int Fail(int nStatus, const CString& strMessage) {
        m_err << "kovalin: " << strMessage.View() << '\n';
        return nStatus;
    }
    int UsageError(const CString& strMessage) {
        return Fail(KOVALIN_EXIT_USAGE, Message(IDS_CLI_USAGE, strMessage));
    }
    // How many arguments the option takes, and which.
    static CString MissingArguments(const Option& option) {
        if (option.nArguments == 1)
            return Message(IDS_CLI_MISSING_ARGUMENT, CString(option.name), option.pszArguments);
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(IDS_CLI_MISSING_ARGUMENTS),
                                 CString(option.name).GetString(), option.nArguments,
                                 option.pszArguments);
        return strMessage;
    }
    // Reads the options into the members; else the status to end with.
    int ParseArguments(int argc, char** argv);
    int RunCommand();
    // The message for a --who-loaded FILE whose identity cannot be had (errno says why).
    int FailFile(const std::string& file, int nError);
    // The process a command names, with its loaded files, into m_record; else the status to
    // end with.
    int ReadNamedRecord(std::string_view strId);
    // The answer is complete: what the reading found, and how long it took until now.
    void EndAnswer() const;
    // An answer about every process holds those the user may read: how many others there
    // are, on standard error. Root is not told to be root (what it may not read is the
    // system's own, a container's init).
    void SayWhatWasNotRead() const {
        if (m_nUnreadable == 0 || IsUserAnAdmin() ||
            (m_command != Command::List && m_command != Command::WhoLoaded &&
             m_command != Command::Stale && (m_command != Command::Verify || !m_arguments.empty())))
            return;
        CString strMessage;
        const UINT nID = GetAdminAccount() == AdminAccount::Administrator ? IDS_CLI_NOT_READ_ADMIN
                                                                          : IDS_CLI_NOT_READ;
        strMessage.FormatMessage(AfxLoadString(nID), static_cast<int>(m_nUnreadable));
        m_err << "kovalin: " << strMessage.View() << '\n';
    }
    // Each process whose list of loaded files was cut, on standard error: what was said of it
    // covers the files kept.
    void SayWhatWasCut() const {
        for (const CutList& cut : m_cut) {
            CString strMessage;
            strMessage.FormatMessage(
                AfxLoadString(IDS_CLI_LIST_CUT), Decimal(cut.dwProcessId).GetString(),
                Named(cut.name).GetString(), static_cast<int>(cut.nFilesListed));
            m_err << "kovalin: " << strMessage.View() << '\n';
        }
    }
    // Reads every process in turn (one process's files at a time), each handed to `visit`.
    int ReadEveryProcess(const std::function<void(const ProcessRecord&)>& visit);
    // Notes a record whose list was cut.
    void Noted(const ProcessRecord& record) {
        if (record.bListCut)
            m_cut.push_back(
                {record.dwProcessId, std::string(record.strName.View()), record.nModuleCount});
    }

    int OnList();
    int OnLoaded();
    int OnWhoLoaded();
    int OnStale();
    int OnCopy();
    int OnVerify();

    std::ostream& m_out;
    std::ostream& m_err;
    Command m_command = Command::None;
    std::string_view m_commandName;
    std::vector<std::string_view> m_arguments;
    const Option* m_format = nullptr; // the option that chose it; tab-separated without one
    const Option* m_outputOption = nullptr;
    const Option* m_units = nullptr; // --units: --stale by unit
    std::string m_output;            // --output FILE
    std::unique_ptr<COutputWriter> m_writer;
    std::chrono::steady_clock::time_point m_readingStart;
    // What the reading found: every process, those not ours to read, those whose lists of
    // loaded files were cut.
    DWORD m_nProcesses = 0;
    DWORD m_nUnreadable = 0;
    std::vector<CutList> m_cut;
    ProcessRecord m_record; // the one process --loaded and --copy name
    CProcessTools m_tools;
};

int CCommandLine::ParseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool bValue = false;
        if (arg.starts_with("--")) {
            const std::size_t equals = arg.find('=');
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                bValue = true;
            }
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (o.name == arg)
                option = &o;
        // --name=value only for an option that takes one value.
        if (!option || (bValue && option->nArguments != 1 && option->command != Command::Verify))
            return UsageError(Message(IDS_CLI_UNKNOWN_OPTION, Named(argv[i])));
        std::vector<std::string_view> values;
        if (bValue)
            values.push_back(value);
        // --verify takes a PID where one follows, and every process without.
        if (option->command == Command::Verify && !bValue && i + 1 < argc && argv[i + 1][0] != '-')
            values.emplace_back(argv[++i]);
        while (static_cast<int>(values.size()) < option->nArguments) {
            if (++i >= argc)
                return UsageError(MissingArguments(*option));
            values.emplace_back(argv[i]); // taken as it is, even when it starts with '-'
        }
        switch (option->command) {
        case Command::Json:
        case Command::Metrics:
            if (m_format && m_format->command != option->command)
                return UsageError(Message(IDS_CLI_TWO_FORMATS, Named(m_format->name), Named(arg)));
            m_format = option;
            continue;
        case Command::Units:
            m_units = option;
            continue;
        case Command::Output:
            if (m_outputOption)
                return UsageError(Message(IDS_CLI_OPTION_TWICE, Named(arg)));
            m_outputOption = option;
            m_output = values[0];
            continue;
        case Command::Help:
            m_out << AfxLoadString(IDS_CLI_HELP).View();
            return KOVALIN_EXIT_OK;
        case Command::Version:
            m_out << "kovalin " KOVALIN_VERSION "\n";
            return KOVALIN_EXIT_OK;
        default:
            break;
        }
        if (m_command != Command::None)
            return UsageError(Message(IDS_CLI_TWO_COMMANDS, Named(m_commandName), Named(arg)));
        m_command = option->command;
        m_commandName = arg;
        m_arguments = std::move(values);
    }
    if (m_command == Command::None)
        return UsageError(AfxLoadString(IDS_CLI_NO_COMMAND));
    // Metrics are counts of the whole machine: the answers about one process or file are not.
    // By unit, the processes that need a restart: lines or a document of units, no metrics.
    if (m_units &&
        (m_command != Command::Stale || (m_format && m_format->command == Command::Metrics)))
        return UsageError(Message(IDS_CLI_UNITS_ONLY, Named(m_units->name)));
    if (m_format && m_format->command == Command::Metrics && m_command != Command::List &&
        m_command != Command::Stale && (m_command != Command::Verify || !m_arguments.empty()))
        return UsageError(Message(IDS_CLI_METRICS_COMMANDS, Named(m_format->name)));
    if (m_command == Command::Loaded || m_command == Command::Copy ||
        (m_command == Command::Verify && !m_arguments.empty())) {
        DWORD dwProcessId = 0;
        if (!ParseProcessId(m_arguments[0], dwProcessId))
            return UsageError(Message(IDS_CLI_BAD_PID, Named(m_arguments[0])));
    }
    return KOVALIN_EXIT_OK;
}

int CCommandLine::Run(int argc, char** argv) {
    if (const int nStatus = ParseArguments(argc, argv);
        nStatus != KOVALIN_EXIT_OK || m_command == Command::None)
        return nStatus;
    // With --output, the answer is gathered here and replaces the file once it is complete.
    std::ostringstream gathered;
    std::ostream& out = m_outputOption ? gathered : m_out;
    m_writer = !m_format                            ? MakeTabSeparatedWriter(out)
               : m_format->command == Command::Json ? MakeJsonWriter(out)
                                                    : MakeMetricsWriter(out);
    const int nStatus = RunCommand();
    m_writer->Flush();
    SayWhatWasNotRead();
    SayWhatWasCut();
    if (!m_outputOption) {
        if (!m_out)
            return Fail(KOVALIN_EXIT_UNREADABLE, AfxLoadString(IDS_CLI_WRITE_FAILED));
        return nStatus;
    }
    // A command that failed before its answer leaves the file as it was.
    if (!m_writer->IsComplete())
        return nStatus;
    if (const CopyResult written = WriteWholeFile(m_output.c_str(), gathered.view());
        !written.IsCopied()) {
        CString strWhy;
        CopyReasonOf(written, strWhy);
        return Fail(KOVALIN_EXIT_UNREADABLE,
                    Message(IDS_CLI_OUTPUT_FAILED, Named(m_output), strWhy));
    }
    return nStatus;
}

int CCommandLine::RunCommand() {
    m_readingStart = std::chrono::steady_clock::now();
    switch (m_command) {
    case Command::List:
        return OnList();
    case Command::Loaded:
        return OnLoaded();
    case Command::WhoLoaded:
        return OnWhoLoaded();
    case Command::Stale:
        return OnStale();
    case Command::Verify:
        return OnVerify();
    default:
        return OnCopy();
    }
}

int CCommandLine::ReadEveryProcess(const std::function<void(const ProcessRecord&)>& visit) {
    // No command ends a process: the start times are not read.
    if (m_tools.ForEachProcess(
            [&](const ProcessRecord& record) {
                Noted(record);
                visit(record);
                m_writer->FlushSome();
            },
            FALSE, m_nProcesses, m_nUnreadable) < 0)
        return Fail(KOVALIN_EXIT_UNREADABLE, AfxLoadString(IDS_CLI_NO_PROCESS_LIST));
    return KOVALIN_EXIT_OK;
}

void CCommandLine::EndAnswer() const {
    ReadingFacts facts;
    facts.nProcesses = m_nProcesses;
    facts.nUnreadable = m_nUnreadable;
    facts.cut = m_cut;
    facts.dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_readingStart).count();
    m_writer->End(facts);
}

int CCommandLine::ReadNamedRecord(std::string_view strId) {
    DWORD dwProcessId = 0;
    ParseProcessId(strId, dwProcessId);
    if (m_tools.BuildProcessRecord(dwProcessId, m_record, FALSE) < 0)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_PROCESS, Decimal(dwProcessId)));
    m_nProcesses = 1;
    Noted(m_record);
    if (m_record.nModuleCount == 0) {
        // Kernel threads, zombies and other users' processes (without root) list no files;
        // so does a process that ended after it was listed: that one is no more.
        if (!m_tools.IsProcessRunning(dwProcessId))
            return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_PROCESS, Decimal(dwProcessId)));
        // Another user's: say why, and what reads it.
        UINT nID = IDS_CLI_UNREADABLE;
        if (m_record.bUnreadable && !IsUserAnAdmin())
            nID = GetAdminAccount() == AdminAccount::Administrator ? IDS_CLI_NOT_YOURS_ADMIN
                                                                   : IDS_CLI_NOT_YOURS;
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(nID, Decimal(dwProcessId)));
    }
    return KOVALIN_EXIT_OK;
}

// The processes the window lists: those with a name. The others are kernel threads, zombies
// and processes whose executable the caller may not read; there is nothing to say of them but
// an id.
int CCommandLine::OnList() {
    m_writer->BeginList();
    if (const int nStatus = ReadEveryProcess([&](const ProcessRecord& record) {
            if (!record.strName.IsEmpty())
                m_writer->Process(record);
        });
        nStatus != KOVALIN_EXIT_OK)
        return nStatus;
    EndAnswer();
    return KOVALIN_EXIT_OK;
}

int CCommandLine::OnLoaded() {
    if (const int nStatus = ReadNamedRecord(m_arguments[0]); nStatus != 0)
        return nStatus;
    m_writer->BeginFiles(m_record);
    for (DWORD j = 0; j < m_record.nModuleCount; ++j) {
        m_writer->File(m_record.pModules[j], m_tools.IsStaleFile(m_record, j));
        m_writer->FlushSome();
    }
    EndAnswer();
    return KOVALIN_EXIT_OK;
}

// Every process that loaded the file, by the search's rule: the same file on disk, whatever
// either path spells.
int CCommandLine::OnWhoLoaded() {
    const std::string file(m_arguments[0]);
    FILEIDENTITY identity;
    if (!GetFileIdentity(file.c_str(), &identity)) {
        const int nError = errno;
        return FailFile(file, nError);
    }
    m_writer->BeginWhoLoaded(file);
    bool bFound = false;
    if (const int nStatus = ReadEveryProcess([&](const ProcessRecord& record) {
            if (!m_tools.HasLoaded(record, identity))
                return;
            m_writer->Process(record);
            bFound = true;
        });
        nStatus != KOVALIN_EXIT_OK)
        return nStatus;
    EndAnswer();
    if (!bFound)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_NOT_LOADED, Named(file)));
    return KOVALIN_EXIT_OK;
}

int CCommandLine::FailFile(const std::string& file, int nError) {
    if (nError == EACCES || nError == EPERM)
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_FILE_DENIED, Named(file)));
    if (nError != ENOENT && nError != ENOTDIR)
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_FILE_UNREADABLE, Named(file)));
    if (file.find(AFX_PATH_SEPARATOR) != std::string::npos)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_FILE, Named(file)));
    // A bare name, as lsof takes one, names a file in the current folder here: there is none.
    // The path of a loaded file of that name, if a process has one, shows what to give.
    CString strSuchAs;
    DWORD nProcesses = 0, nUnreadable = 0;
    m_tools.ForEachProcess(
        [&](const ProcessRecord& record) {
            for (DWORD j = 0; j < record.nModuleCount && strSuchAs.IsEmpty(); ++j)
                if (record.pModules[j].strFileName == file.c_str())
                    strSuchAs = record.pModules[j].strPath;
        },
        FALSE, nProcesses, nUnreadable);
    if (!strSuchAs.IsEmpty())
        return Fail(KOVALIN_EXIT_NOT_FOUND,
                    Message(IDS_CLI_NEED_PATH_SUCH_AS, Named(file), Named(strSuchAs.View())));
    return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NEED_PATH, Named(file)));
}

// Every process that needs a restart, with its stale files.
int CCommandLine::OnStale() {
    // By unit: every process that needs a restart under the unit it runs in, the units in the
    // order an administrator acts on them (the system's services first, no unit last).
    std::map<UnitKey, std::pair<ProcessUnit, std::vector<UnitProcess>>> units;
    if (!m_units)
        m_writer->BeginStale();
    std::vector<DWORD> files;
    if (const int nStatus = ReadEveryProcess([&](const ProcessRecord& record) {
            files.clear();
            for (DWORD j = 0; j < record.nModuleCount; ++j)
                if (m_tools.IsStaleFile(record, j))
                    files.push_back(j);
            if (files.empty())
                return;
            ProcessUnit unit;
            m_tools.GetProcessUnit(record, unit);
            if (!m_units) {
                m_writer->StaleProcess(record, files, unit);
                return;
            }
            auto& [kept, processes] = units[KeyOf(unit)];
            kept = unit;
            processes.push_back({record.dwProcessId, std::string(record.strName.View())});
        });
        nStatus != KOVALIN_EXIT_OK)
        return nStatus;
    if (m_units) {
        m_writer->BeginUnits();
        for (const auto& [key, unit] : units)
            m_writer->Unit(unit.first, unit.second);
    }
    EndAnswer();
    return KOVALIN_EXIT_OK;
}

// Each file as the window's copy command copies it, reported as it goes: copied, skipped on
// purpose or failed, and why. The copy falls short (exit 3) when a file is not in the folder
// afterwards: one that failed, or one skipped for a file of its name that is another one.
int CCommandLine::OnCopy() {
    if (const int nStatus = ReadNamedRecord(m_arguments[0]); nStatus != 0)
        return nStatus;
    const ProcessRecord* pRecord = &m_record;
    CString strFolder(m_arguments[1]);
    CCopyFolder folder;
    if (CopyResult why; !folder.Open(strFolder, &why)) {
        const CString strNamed = Named(strFolder.View());
        if (why.reason == CopyReason::NotFound || why.reason == CopyReason::NotFolder)
            return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NOT_FOLDER, strNamed));
        if (why.reason == CopyReason::AccessDenied)
            return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_FOLDER_DENIED, strNamed));
        CString strWhy;
        CopyReasonOf(why, strWhy);
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_FOLDER_FAILED, strNamed, strWhy));
    }
    if (const char szSeparator[] = {AFX_PATH_SEPARATOR, '\0'}; strFolder.Right(1) != szSeparator)
        strFolder += AFX_PATH_SEPARATOR;
    m_writer->BeginCopy(*pRecord, m_arguments[1]);
    DWORD nNotCopied = 0;
    for (DWORD j = 0; j < pRecord->nModuleCount; ++j) {
        const ModuleRecord& module = pRecord->pModules[j];
        const CString strDestination = strFolder + module.strFileName;
        const CopyResult result = m_tools.CopyModuleFile(folder, *pRecord, j);
        nNotCopied += result.IsCopied() || result.reason == CopyReason::IsSource ? 0 : 1;
        CString strWhy;
        CopyLine line;
        line.source = module.strPath.View();
        line.destination = strDestination.View();
        line.bCopied = result.IsCopied();
        line.status = result.IsCopied() ? "copied" : result.IsSkipped() ? "skipped" : "failed";
        line.key = CopyReasonOf(result, strWhy);
        line.message = strWhy.View();
        m_writer->Copied(line);
        m_writer->Flush(); // as it goes
    }
    folder.Close();
    EndAnswer();
    if (nNotCopied > 0) {
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(IDS_CLI_NOT_COPIED), static_cast<int>(nNotCopied));
        return Fail(KOVALIN_EXIT_NOT_COPIED, strMessage);
    }
    return KOVALIN_EXIT_OK;
}

// Every loaded file of each process (or of the one named) held against what was installed:
// exit 5 when some code is suspect (FILEVERDICT::IsSuspect); else 4 when files of a process
// could not be read, as --loaded says; else 0, whatever else was found (code of no package
// outside the system's folders, code with no file, files not checked because they are stale).
int CCommandLine::OnVerify() {
    bool bSuspect = false, bUnreadable = false;
    std::vector<FILEVERDICT> verdicts;
    const auto verify = [&](const ProcessRecord& record) {
        if (record.nModuleCount == 0)
            return;
        m_tools.VerifyModuleFiles(record, verdicts);
        for (const FILEVERDICT& verdict : verdicts) {
            bSuspect = bSuspect || verdict.IsSuspect();
            bUnreadable = bUnreadable || verdict.kind == VerdictKind::Unreadable;
        }
        m_writer->VerifiedProcess(record, verdicts);
    };
    if (!m_arguments.empty()) {
        if (const int nStatus = ReadNamedRecord(m_arguments[0]); nStatus != 0)
            return nStatus;
        m_writer->BeginVerify();
        verify(m_record);
    } else {
        m_writer->BeginVerify();
        if (const int nStatus = ReadEveryProcess(verify); nStatus != KOVALIN_EXIT_OK)
            return nStatus;
    }
    EndAnswer();
    if (bSuspect)
        return KOVALIN_EXIT_SUSPECT;
    return bUnreadable ? KOVALIN_EXIT_UNREADABLE : KOVALIN_EXIT_OK;
}

} // namespace

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return CCommandLine(out, err).Run(argc, argv);
}
