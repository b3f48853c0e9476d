#include "app/CommandLine.h"

#include "framework/Afx.h"
#include "framework/Utf8.h"
#include "platform/FileCopy.h"
#include "platform/FileIdentity.h"
#include "snapshot/ProcessTools.h"
#include "ui/resources/Resource.h"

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
};

constexpr Option kOptions[] = {
    {"--list", Command::List, 0},
    {"--loaded", Command::Loaded, 1},
    {"--who-loaded", Command::WhoLoaded, 1},
    {"--stale", Command::Stale, 0},
    {"--copy", Command::Copy, 2},
    {"--json", Command::Json, 0},
    {"--help", Command::Help, 0},
    {"-h", Command::Help, 0},
    {"--version", Command::Version, 0},
};

constexpr char kHex[] = "0123456789abcdef";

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
                return UsageError(Message(IDS_CLI_MISSING_ARGUMENT, Named(arg)));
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
    return nStatus;
}

int CCommandLine::FindReadableRecord(std::string_view strId, const ProcessRecord*& pRecord) {
    DWORD dwProcessId = 0;
    ParseProcessId(strId, dwProcessId);
    pRecord = m_snapshot.Find(dwProcessId);
    if (!pRecord)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_PROCESS, Decimal(dwProcessId)));
    // Kernel threads, zombies and other users' processes (without root) list no files.
    if (pRecord->nModuleCount == 0)
        return Fail(KOVALIN_EXIT_UNREADABLE, Message(IDS_CLI_UNREADABLE, Decimal(dwProcessId)));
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
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NO_FILE, Named(file)));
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

// Each file as the window's copy command copies it, reported as it goes.
int CCommandLine::OnCopy() {
    const ProcessRecord* pRecord = nullptr;
    if (const int nStatus = FindReadableRecord(m_arguments[0], pRecord); nStatus != 0)
        return nStatus;
    CString strFolder(m_arguments[1]);
    if (GetFileAttributesA(strFolder) != FILE_ATTRIBUTE_DIRECTORY)
        return Fail(KOVALIN_EXIT_NOT_FOUND, Message(IDS_CLI_NOT_FOLDER, Named(strFolder.View())));
    if (strFolder.Right(1) != "/")
        strFolder += "/";
    if (m_bJson)
        Write(std::string("{")
                  .append(ProcessFields(*pRecord, true))
                  .append(", \"folder\": ")
                  .append(JsonString(m_arguments[1]))
                  .append(", \"files\": ["));
    DWORD nFailed = 0;
    for (DWORD j = 0; j < pRecord->nModuleCount; ++j) {
        const ModuleRecord& module = pRecord->pModules[j];
        const CString strDestination = strFolder + module.strFileName;
        const bool bCopied = m_tools.CopyModuleFile(*pRecord, j, strDestination) == 0;
        nFailed += bCopied ? 0 : 1;
        if (m_bJson)
            Write(std::string(j == 0 ? "\n" : ",\n") +
                  "{\"source\": " + JsonString(module.strPath.View()) +
                  ", \"destination\": " + JsonString(strDestination.View()) +
                  ", \"copied\": " + (bCopied ? "true" : "false") + "}");
        else
            Write(std::string(bCopied ? "copied\t" : "failed\t") +
                  EscapeField(module.strPath.View()) + '\t' + EscapeField(strDestination.View()) +
                  '\n');
        m_out.flush();
    }
    if (m_bJson)
        Write("\n]}\n");
    if (nFailed > 0) {
        CString strMessage;
        strMessage.FormatMessage(AfxLoadString(IDS_CLI_NOT_COPIED), static_cast<int>(nFailed));
        return Fail(KOVALIN_EXIT_NOT_COPIED, strMessage);
    }
    return KOVALIN_EXIT_OK;
}

} // namespace

std::string EscapeField(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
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
            // Other control bytes would reach the terminal as commands (an escape sequence
            // in a process's name could rewrite the screen): written as \xHH.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                const auto byte = static_cast<unsigned char>(c);
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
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
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            ++i;
            continue;
        }
        if (length > 1) {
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
        } else if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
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
