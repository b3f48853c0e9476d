#include "app/CommandLine.h"

#include "framework/Afx.h"
#include "framework/Utf8.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "platform/ProcessStatus.h"
#include "snapshot/ProcessTools.h"
#include "ui/resources/Resource.h"

#include <cerrno>
#include <string>
#include <vector>

#ifndef KOVALIN_VERSION
#error "the build gives the project's version"
#endif

namespace {

enum class Command { None, List, Loaded, WhoLoaded, Stale, Copy, Json, Help, Version };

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
    {"--help", Command::Help, 0, ""},
    {"-h", Command::Help, 0, ""},
    {"--version", Command::Version, 0, ""},
};

constexpr char kHex[] = "0123456789abcdef";

// A string resource with up to two texts inserted.
CString Message(UINT nID, const char* lpsz1 = "", const char* lpsz2 = "") {
    CString strText;
    strText.FormatMessage(AfxLoadString(nID), lpsz1, lpsz2);
    return strText;
}

// Control characters: C0, DEL and C1 (U+0080 to U+009F). A terminal takes any of them, in
// UTF-8 (C2 80 to C2 9F) or as a lone byte 0x80 to 0x9F (0x9B is CSI), as a command.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHexByte(std::string& out, unsigned char byte) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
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
    // The message for a --who-loaded FILE whose identity cannot be had (errno says why).
    int FailFile(const std::string& file, int nError);
    void Write(const std::string& text) { m_out.write(text.data(), std::streamsize(text.size())); }
    // The process a command names, with its loaded files; else the status to end with.
    int FindReadableRecord(std::string_view strId, const ProcessRecord*& pRecord);
    static std::string ProcessFields(const ProcessRecord& record, bool bJson);
    // One process of a list: a line, or an element of the document's array.
    void AppendProcess(std::string& text, const ProcessRecord& record, bool bFirst) const;

    int OnList();
    int OnLoaded();
    int OnWhoLoaded();
    int OnStale();
    int OnCopy();

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_bJson = false;
    std::vector<std::string_view> m_arguments;
    ProcessSnapshot m_snapshot;
    CProcessTools m_tools;
};

int CCommandLine::Run(int argc, char** argv) {
    Command command = Command::None;
    std::string_view commandName;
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
        if (!option || (bValue && option->nArguments != 1))
            return UsageError(Message(IDS_CLI_UNKNOWN_OPTION, Named(argv[i])));
        switch (option->command) {
        case Command::Json:
            m_bJson = true;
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
        if (command != Command::None)
            return UsageError(Message(IDS_CLI_TWO_COMMANDS, Named(commandName), Named(arg)));
        command = option->command;
        commandName = arg;
        if (bValue)
            m_arguments.push_back(value);
        while (static_cast<int>(m_arguments.size()) < option->nArguments) {
            if (++i >= argc)
                return UsageError(MissingArguments(*option));
            m_arguments.emplace_back(argv[i]); // taken as it is, even when it starts with '-'
        }
    }
    if (command == Command::None)
        return UsageError(AfxLoadString(IDS_CLI_NO_COMMAND));
    if (command == Command::Loaded || command == Command::Copy) {
        DWORD dwProcessId = 0;
        if (!ParseProcessId(m_arguments[0], dwProcessId))
            return UsageError(Message(IDS_CLI_BAD_PID, Named(m_arguments[0])));
    }

    // No command ends a process: the start times are not read.
    if (m_tools.BuildProcessList(m_snapshot, FALSE) < 0)
        return Fail(KOVALIN_EXIT_UNREADABLE, AfxLoadString(IDS_CLI_NO_PROCESS_LIST));
    int nStatus = KOVALIN_EXIT_OK;
    switch (command) {
    case Command::List:
        nStatus = OnList();
        break;
    case Command::Loaded:
        nStatus = OnLoaded();
        break;
    case Command::WhoLoaded:
        nStatus = OnWhoLoaded();
        break;
    case Command::Stale:
        nStatus = OnStale();
        break;
    default:
        nStatus = OnCopy();
        break;
    }
    m_out.flush();
    if (!m_out)
        return Fail(KOVALIN_EXIT_UNREADABLE, AfxLoadString(IDS_CLI_WRITE_FAILED));
    // An answer about every process is about those the user may read: say how many others
    // there are.
    if (m_snapshot.nUnreadable > 0 &&
        (command == Command::List || command == Command::WhoLoaded || command == Command::Stale)) {
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(IDS_CLI_NOT_READ),
                                 static_cast<int>(m_snapshot.nUnreadable));
        m_err << "kovalin: " << strMessage.View() << '\n';
    }
    return nStatus;
}

int CCommandLine::FindReadableRecord(std::string_view strId, const ProcessRecord*& pRecord) {
    DWORD dwProcessId = 0;
    ParseProcessId(strId, dwProcessId);
    pRecord = m_snapshot.Find(dwProcessId);
    if (!pRecord)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_PROCESS, Decimal(dwProcessId)));
    if (pRecord->nModuleCount == 0) {
        // Kernel threads, zombies and other users' processes (without root) list no files;
        // so does a process that ended after it was listed: that one is no more.
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
        if (!hProcess)
            return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_PROCESS, Decimal(dwProcessId)));
        CloseHandle(hProcess);
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_UNREADABLE, Decimal(dwProcessId)));
    }
    return KOVALIN_EXIT_OK;
}

// "pid\tname\tpath", or the JSON members "pid", "name" and "path".
std::string CCommandLine::ProcessFields(const ProcessRecord& record, bool bJson) {
    const std::string id = std::to_string(record.dwProcessId);
    if (bJson)
        return "\"pid\": " + id + ", \"name\": " + JsonString(record.strName.View()) +
               ", \"path\": " + JsonString(record.strPath.View());
    return id + '\t' + EscapeField(record.strName.View()) + '\t' +
           EscapeField(record.strPath.View());
}

void CCommandLine::AppendProcess(std::string& text, const ProcessRecord& record,
                                 bool bFirst) const {
    if (m_bJson)
        text += std::string(bFirst ? "\n" : ",\n") + "{" + ProcessFields(record, true) + "}";
    else
        text += ProcessFields(record, false) + '\n';
}

// The processes the window lists: those with a name. The others are kernel threads, zombies
// and processes whose executable the caller may not read; there is nothing to say of them but
// an id.
int CCommandLine::OnList() {
    std::string text = m_bJson ? "{\"processes\": [" : "";
    bool bFirst = true;
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        if (record.strName.IsEmpty())
            continue;
        AppendProcess(text, record, bFirst);
        bFirst = false;
    }
    if (m_bJson)
        text += "\n]}\n";
    Write(text);
    return KOVALIN_EXIT_OK;
}

int CCommandLine::OnLoaded() {
    const ProcessRecord* pRecord = nullptr;
    if (const int nStatus = FindReadableRecord(m_arguments[0], pRecord); nStatus != 0)
        return nStatus;
    std::string text;
    if (m_bJson) // appended, not "{" + ...: GCC 12 warns wrongly of an overlap there (-Wrestrict)
        text.append("{").append(ProcessFields(*pRecord, true)).append(", \"files\": [");
    for (DWORD j = 0; j < pRecord->nModuleCount; ++j) {
        const ModuleRecord& module = pRecord->pModules[j];
        if (m_bJson)
            text += std::string(j == 0 ? "\n" : ",\n") +
                    "{\"name\": " + JsonString(module.strFileName.View()) +
                    ", \"path\": " + JsonString(module.strPath.View()) +
                    ", \"stale\": " + (m_tools.IsStaleFile(*pRecord, j) ? "true" : "false") + "}";
        else
            text += EscapeField(module.strFileName.View()) + '\t' +
                    EscapeField(module.strPath.View()) + '\n';
    }
    if (m_bJson)
        text += "\n]}\n";
    Write(text);
    return KOVALIN_EXIT_OK;
}

// Every process that loaded the file, by the search's rule: the same file on disk, whatever
// either path spells.
int CCommandLine::OnWhoLoaded() {
    const std::string file(m_arguments[0]);
    FILEIDENTITY identity;
    if (!GetFileIdentity(file.c_str(), &identity))
        return FailFile(file, errno);
    std::string text = m_bJson ? "{\"file\": " + JsonString(file) + ", \"processes\": [" : "";
    bool bFound = false;
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        if (!m_tools.HasLoaded(record, identity))
            continue;
        AppendProcess(text, record, !bFound);
        bFound = true;
    }
    if (m_bJson)
        text += bFound ? "\n]}\n" : "]}\n";
    Write(text);
    if (!bFound)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_NOT_LOADED, Named(file)));
    return KOVALIN_EXIT_OK;
}

int CCommandLine::FailFile(const std::string& file, int nError) {
    if (nError == EACCES || nError == EPERM)
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_FILE_DENIED, Named(file)));
    if (nError != ENOENT && nError != ENOTDIR)
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_FILE_UNREADABLE, Named(file)));
    if (file.find('/') != std::string::npos)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_FILE, Named(file)));
    // A bare name, as lsof takes one, names a file in the current folder here: there is none.
    // The path of a loaded file of that name, if a process has one, shows what to give.
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        for (DWORD j = 0; j < record.nModuleCount; ++j)
            if (record.pModules[j].strFileName == file.c_str())
                return Fail(KOVALIN_EXIT_NOT_FOUND,
                            Message(IDS_CLI_NEED_PATH_SUCH_AS, Named(file),
                                    Named(record.pModules[j].strPath.View())));
    }
    return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NEED_PATH, Named(file)));
}

// One line for each stale file: "pid\tname\tfile".
int CCommandLine::OnStale() {
    std::string text = m_bJson ? "{\"processes\": [" : "";
    bool bFirst = true;
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        std::string files;
        for (DWORD j = 0; j < record.nModuleCount; ++j) {
            if (!m_tools.IsStaleFile(record, j))
                continue;
            const std::string_view path = record.pModules[j].strPath.View();
            if (m_bJson)
                files += (files.empty() ? "" : ", ") + JsonString(path);
            else
                files += std::to_string(record.dwProcessId) + '\t' +
                         EscapeField(record.strName.View()) + '\t' + EscapeField(path) + '\n';
        }
        if (files.empty())
            continue;
        if (m_bJson)
            text += std::string(bFirst ? "\n" : ",\n") + "{" + ProcessFields(record, true) +
                    ", \"stale_files\": [" + files + "]}";
        else
            text += files;
        bFirst = false;
    }
    if (m_bJson)
        text += bFirst ? "]}\n" : "\n]}\n";
    Write(text);
    return KOVALIN_EXIT_OK;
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

// Each file as the window's copy command copies it, reported as it goes: copied, skipped on
// purpose or failed, and why. The copy falls short (exit 3) when a file is not in the folder
// afterwards: one that failed, or one skipped for a file of its name that is another one.
int CCommandLine::OnCopy() {
    const ProcessRecord* pRecord = nullptr;
    if (const int nStatus = FindReadableRecord(m_arguments[0], pRecord); nStatus != 0)
        return nStatus;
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
    if (strFolder.Right(1) != "/")
        strFolder += "/";
    if (m_bJson)
        Write(std::string("{")
                  .append(ProcessFields(*pRecord, true))
                  .append(", \"folder\": ")
                  .append(JsonString(m_arguments[1]))
                  .append(", \"files\": ["));
    DWORD nNotCopied = 0;
    for (DWORD j = 0; j < pRecord->nModuleCount; ++j) {
        const ModuleRecord& module = pRecord->pModules[j];
        const CString strDestination = strFolder + module.strFileName;
        const CopyResult result = m_tools.CopyModuleFile(folder, *pRecord, j);
        nNotCopied += result.IsCopied() || result.reason == CopyReason::IsSource ? 0 : 1;
        const char* status = result.IsCopied()    ? "copied"
                             : result.IsSkipped() ? "skipped"
                                                  : "failed";
        CString strWhy;
        const char* key = CopyReasonOf(result, strWhy);
        std::string line;
        if (m_bJson) {
            line = std::string(j == 0 ? "\n" : ",\n") +
                   "{\"source\": " + JsonString(module.strPath.View()) +
                   ", \"destination\": " + JsonString(strDestination.View()) +
                   ", \"copied\": " + (result.IsCopied() ? "true" : "false") + ", \"status\": \"" +
                   status + '"';
            if (key)
                line += std::string(", \"reason\": \"") + key +
                        "\", \"message\": " + JsonString(strWhy.View());
            line += '}';
        } else {
            line = std::string(status) + '\t' + EscapeField(module.strPath.View()) + '\t' +
                   EscapeField(strDestination.View());
            if (key)
                line += '\t' + EscapeField(strWhy.View());
            line += '\n';
        }
        Write(line);
        m_out.flush();
    }
    folder.Close();
    if (m_bJson)
        Write("\n]}\n");
    if (nNotCopied > 0) {
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(IDS_CLI_NOT_COPIED), static_cast<int>(nNotCopied));
        return Fail(KOVALIN_EXIT_NOT_COPIED, strMessage);
    }
    return KOVALIN_EXIT_OK;
}

} // namespace

std::string EscapeField(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        // A character that is no control goes as it is; a control character, or a byte that
        // is no part of a UTF-8 character, byte by byte below.
        if (length > 1 && !IsControl(cp)) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        const std::size_t end = i + (length > 1 ? length : 1);
        for (; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // Any other control, each byte of a C1 character included, would reach the
                // terminal as a command (an escape sequence in a process's name could rewrite
                // the screen). Other bytes that are not UTF-8 go as they are.
                if (length > 1 || IsControl(byte)) {
                    out += "\\x";
                    AppendHexByte(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
            }
        }
    }
    return out;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (length == 0) {
            out += "\\udc";
            AppendHexByte(out, b);
            ++i;
            continue;
        }
        if (length > 1 && !IsControl(cp)) {
            out.append(bytes.substr(i, length));
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\r') {
            out += "\\r";
        } else if (IsControl(cp)) { // C0, DEL and C1
            out += "\\u00";
            AppendHexByte(out, static_cast<unsigned char>(cp));
        } else {
            out += static_cast<char>(b);
        }
        i += length;
    }
    out += '"';
    return out;
}

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    return CCommandLine(out, err).Run(argc, argv);
}
