// One JSON document: an object with an array of the answer's items, one item a line, strings
// as JsonString writes them; after it, where lists of loaded files were cut, "lists_cut".
#include "app/Escapes.h"
#include "app/OutputWriter.h"

namespace {

class CJsonWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    void BeginList() override { m_text += "{\"processes\": ["; }
    void BeginWhoLoaded(std::string_view file) override {
        m_text.append("{\"file\": ").append(JsonString(file)).append(", \"processes\": [");
    }
    void Process(const ProcessRecord& record) override {
        AppendItem().append("{").append(ProcessMembers(record)).append("}");
    }
    void BeginStale() override { m_text += "{\"processes\": ["; }
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files) override {
        std::string& text = AppendItem();
        text.append("{").append(ProcessMembers(record)).append(", \"stale_files\": [");
        for (std::size_t k = 0; k < files.size(); ++k)
            text.append(k == 0 ? "" : ", ")
                .append(JsonString(record.pModules[files[k]].strPath.View()));
        text.append("]}");
    }
    void BeginFiles(const ProcessRecord& record) override {
        m_text.append("{").append(ProcessMembers(record)).append(", \"files\": [");
    }
    void File(const ModuleRecord& module, bool bStale) override {
        AppendItem()
            .append("{\"name\": ")
            .append(JsonString(module.strFileName.View()))
            .append(", \"path\": ")
            .append(JsonString(module.strPath.View()))
            .append(", \"stale\": ")
            .append(bStale ? "true" : "false")
            .append("}");
    }
    void BeginCopy(const ProcessRecord& record, std::string_view folder) override {
        m_text.append("{")
            .append(ProcessMembers(record))
            .append(", \"folder\": ")
            .append(JsonString(folder))
            .append(", \"files\": [");
    }
    void Copied(const CopyLine& line) override {
        std::string& text = AppendItem();
        text.append("{\"source\": ")
            .append(JsonString(line.source))
            .append(", \"destination\": ")
            .append(JsonString(line.destination))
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
        if (!facts.cut.empty()) {
            m_text += ", \"lists_cut\": [";
            for (std::size_t i = 0; i < facts.cut.size(); ++i)
                m_text.append(i == 0 ? "\n" : ",\n")
                    .append("{\"pid\": ")
                    .append(std::to_string(facts.cut[i].dwProcessId))
                    .append(", \"name\": ")
                    .append(JsonString(facts.cut[i].name))
                    .append(", \"files_listed\": ")
                    .append(std::to_string(facts.cut[i].nFilesListed))
                    .append("}");
            m_text += "\n]";
        }
        m_text += "}\n";
    }
    // Starts the next item of the array on a line of its own.
    std::string& AppendItem() {
        m_text += m_bFirst ? "\n" : ",\n";
        m_bFirst = false;
        return m_text;
    }
    // The members "pid", "name" and "path".
    static std::string ProcessMembers(const ProcessRecord& record) {
        return "\"pid\": " + std::to_string(record.dwProcessId) +
               ", \"name\": " + JsonString(record.strName.View()) +
               ", \"path\": " + JsonString(record.strPath.View());
    }

    bool m_bFirst = true;
};

} // namespace

std::unique_ptr<COutputWriter> MakeJsonWriter(std::ostream& out) {
    return std::make_unique<CJsonWriter>(out);
}
