// One JSON document: an object with an array of the answer's items, one item a line, strings
// as JsonString writes them, each name or path with its bytes beside it where they are not
// UTF-8 (JsonNameMembers); after it, in an answer about every process, how many could not be
// read ("unreadable"), and where lists of loaded files were cut, "lists_cut".
#include "app/Escapes.h"
#include "app/OutputWriter.h"
#include "app/VerdictKeys.h"

namespace {

class CJsonWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    void BeginList() override { BeginEveryProcess("{\"processes\": ["); }
    void BeginWhoLoaded(std::string_view file) override {
        BeginEveryProcess("{");
        m_text.append(JsonNameMembers("file", file)).append(", \"processes\": [");
    }
    void Process(const ProcessRecord& record) override {
        AppendItem().append("{").append(ProcessMembers(record)).append("}");
    }
    void BeginStale() override { BeginEveryProcess("{\"processes\": ["); }
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files,
                      const ProcessUnit& unit) override {
        std::string& text = AppendItem();
        text.append("{").append(ProcessMembers(record)).append(", \"stale_files\": [");
        bool bUtf8 = true;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const std::string_view path = record.pModules[files[k]].strPath.View();
            text.append(k == 0 ? "" : ", ").append(JsonString(path));
            bUtf8 = bUtf8 && IsUtf8(path);
        }
        // Every path again, in the same order, so that a script takes the one array whole.
        if (!bUtf8) {
            text.append("], \"stale_files_bytes\": [");
            for (std::size_t k = 0; k < files.size(); ++k)
                text.append(k == 0 ? "\"" : ", \"")
                    .append(PercentEncoded(record.pModules[files[k]].strPath.View()))
                    .append("\"");
        }
        text.append("], \"unit\": ");
        // Appended piece by piece: GCC 12 warns wrongly of an overlap in "{" + members
        // (-Wrestrict).
        if (unit.kind == UnitKind::None)
            text.append("null");
        else
            text.append("{").append(UnitMembers(unit)).append("}");
        text.append("}");
    }
    void BeginUnits() override { BeginEveryProcess("{\"units\": ["); }
    void Unit(const ProcessUnit& unit, const std::vector<UnitProcess>& processes) override {
        std::string& text = AppendItem();
        text.append("{").append(UnitMembers(unit)).append(", \"processes\": [");
        for (std::size_t i = 0; i < processes.size(); ++i)
            text.append(i == 0 ? "{\"pid\": " : ", {\"pid\": ")
                .append(std::to_string(processes[i].dwProcessId))
                .append(", ")
                .append(JsonNameMembers("name", processes[i].name))
                .append("}");
        text.append("]}");
    }
    void BeginFiles(const ProcessRecord& record) override {
        m_text.append("{").append(ProcessMembers(record)).append(", \"files\": [");
    }
    void File(const ModuleRecord& module, bool bStale) override {
        AppendItem()
            .append("{")
            .append(JsonNameMembers("name", module.strFileName.View()))
            .append(", ")
            .append(JsonNameMembers("path", module.strPath.View()))
            .append(", \"stale\": ")
            .append(bStale ? "true" : "false")
            .append("}");
    }
    void BeginVerify() override { BeginEveryProcess("{\"processes\": ["); }
    // Each process with "files": each its "path", "verdict", "package" and "version" (null
    // where none), "where" for a file of no package, "read" ("mapping" or "path") for one
    // whose bytes were held against its package, "error" for one that could not be read.
    void VerifiedProcess(const ProcessRecord& record,
                         const std::vector<FILEVERDICT>& verdicts) override {
        std::string& text = AppendItem();
        text.append("{").append(ProcessMembers(record)).append(", \"files\": [");
        for (std::size_t j = 0; j < verdicts.size() && j < record.nModuleCount; ++j) {
            const FILEVERDICT& verdict = verdicts[j];
            text.append(j == 0 ? "{" : ", {")
                .append(JsonNameMembers("path", record.pModules[j].strPath.View()))
                .append(", \"verdict\": \"")
                .append(VerdictKey(verdict.kind))
                .append("\", \"package\": ")
                .append(verdict.strPackage.IsEmpty() ? "null"
                                                     : JsonString(verdict.strPackage.View()))
                .append(", \"version\": ")
                .append(verdict.strVersion.IsEmpty() ? "null"
                                                     : JsonString(verdict.strVersion.View()));
            const std::string detail = VerdictDetail(verdict);
            if (verdict.kind == VerdictKind::NoPackage)
                text.append(", \"where\": \"").append(detail).append("\"");
            else if (verdict.kind == VerdictKind::Matches || verdict.kind == VerdictKind::Differs)
                text.append(", \"read\": \"").append(detail).append("\"");
            else if (verdict.kind == VerdictKind::Unreadable && detail != "-")
                text.append(", \"error\": \"").append(detail).append("\"");
            text.append("}");
        }
        text.append("]}");
    }
    void BeginCopy(const ProcessRecord& record, std::string_view folder) override {
        m_text.append("{")
            .append(ProcessMembers(record))
            .append(", ")
            .append(JsonNameMembers("folder", folder))
            .append(", \"files\": [");
    }
    void Copied(const CopyLine& line) override {
        std::string& text = AppendItem();
        text.append("{")
            .append(JsonNameMembers("source", line.source))
            .append(", ")
            .append(JsonNameMembers("destination", line.destination))
            .append(", \"copied\": ")
            .append(line.bCopied ? "true" : "false")
            .append(", \"status\": \"")
            .append(line.status)
            .append("\"");
        if (line.key)
            text.append(", \"reason\": \"")
                .append(line.key)
                .append("\", \"message\": ")
                .append(JsonString(line.message));
        text.append("}");
    }

private:
    void Close(const ReadingFacts& facts) override {
        m_text += m_bFirst ? "]" : "\n]";
        if (m_bEveryProcess)
            m_text.append(", \"unreadable\": ").append(std::to_string(facts.nUnreadable));
        if (!facts.cut.empty()) {
            m_text += ", \"lists_cut\": [";
            for (std::size_t i = 0; i < facts.cut.size(); ++i)
                m_text.append(i == 0 ? "\n" : ",\n")
                    .append("{\"pid\": ")
                    .append(std::to_string(facts.cut[i].dwProcessId))
                    .append(", ")
                    .append(JsonNameMembers("name", facts.cut[i].name))
                    .append(", \"files_listed\": ")
                    .append(std::to_string(facts.cut[i].nFilesListed))
                    .append("}");
            m_text += "\n]";
        }
        m_text += "}\n";
    }
    // An answer about every process: it says how many the user could not read.
    void BeginEveryProcess(const char* lpOpening) {
        m_bEveryProcess = true;
        m_text += lpOpening;
    }
    // Starts the next item of the array on a line of its own.
    std::string& AppendItem() {
        m_text += m_bFirst ? "\n" : ",\n";
        m_bFirst = false;
        return m_text;
    }
    // A unit's members: "kind" and "name", and "uid" and "user" (where known) for a user's,
    // "container" for a container's.
    static std::string UnitMembers(const ProcessUnit& unit) {
        std::string members = std::string("\"kind\": \"") + unit.KindName() + "\"";
        if (unit.kind != UnitKind::None)
            members.append(", ").append(JsonNameMembers("name", unit.strName.View()));
        if (unit.kind == UnitKind::UserService || unit.kind == UnitKind::Session) {
            members.append(", \"uid\": ").append(std::to_string(unit.dwUserId));
            if (!unit.strUser.IsEmpty())
                members.append(", ").append(JsonNameMembers("user", unit.strUser.View()));
        }
        if (unit.kind == UnitKind::Container)
            members.append(", ").append(JsonNameMembers("container", unit.strContainer.View()));
        return members;
    }
    // The members "pid", "name" and "path" (and their "_bytes").
    static std::string ProcessMembers(const ProcessRecord& record) {
        return "\"pid\": " + std::to_string(record.dwProcessId) + ", " +
               JsonNameMembers("name", record.strName.View()) + ", " +
               JsonNameMembers("path", record.strPath.View());
    }

    bool m_bFirst = true;
    bool m_bEveryProcess = false;
};

} // namespace

std::unique_ptr<COutputWriter> MakeJsonWriter(std::ostream& out) {
    return std::make_unique<CJsonWriter>(out);
}
