// Tab-separated lines: one per process, file or stale file, its fields escaped (EscapeField).
#include "app/Escapes.h"
#include "app/OutputWriter.h"

namespace {

// Keeps no state of its own between calls: each line is complete in itself and is appended to the
// inherited m_text, which reaches the stream on Flush.
class CTabSeparatedWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    // No heading is written, so an answer without items is empty output.
    void BeginList() override {}
    void BeginWhoLoaded(std::string_view) override {}
    // "pid\tname\tpath"
    void Process(const ProcessRecord& record) override {
        AppendProcess(record);
        m_text.append(EscapeField(record.strPath.View())).append("\n");
    }
    void BeginStale() override {}
    // One line for each stale file: "pid\tname\tfile".
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files) override {
        // A process with two stale files gives two lines, both starting with its pid and name; an
        // empty vector gives none. The indices are used unchecked, so they must lie within
        // pModules.
        for (const DWORD j : files) {
            AppendProcess(record);
            m_text.append(EscapeField(record.pModules[j].strPath.View())).append("\n");
        }
    }
    void BeginFiles(const ProcessRecord&) override {}
    // "name\tpath"
    void File(const ModuleRecord& module, bool) override {
        // Staleness has no column in this format, so the flag is ignored.
        m_text.append(EscapeField(module.strFileName.View()))
            .append("\t")
            .append(EscapeField(module.strPath.View()))
            .append("\n");
    }
    void BeginCopy(const ProcessRecord&, std::string_view) override {}
    // "status\tsource\tdestination", and "\twhy" unless copied.
    void Copied(const CopyLine& line) override {
        // The status is one of three fixed words, so it needs no escaping.
        m_text.append(line.status)
            .append("\t")
            .append(EscapeField(line.source))
            .append("\t")
            .append(EscapeField(line.destination));
        // The key decides, not the message: a line has three fields when copied, otherwise four,
        // even if the message is empty.
        if (line.key)
            m_text.append("\t").append(EscapeField(line.message));
        m_text.append("\n");
    }

private:
    // The totals are dropped, so that every line of output is an item.
    void Close(const ReadingFacts&) override {}
    // "pid\tname\t"
    void AppendProcess(const ProcessRecord& record) {
        m_text.append(std::to_string(record.dwProcessId))
            .append("\t")
            .append(EscapeField(record.strName.View()))
            .append("\t");
    }
};

} // namespace

std::unique_ptr<COutputWriter> MakeTabSeparatedWriter(std::ostream& out) {
    return std::make_unique<CTabSeparatedWriter>(out);
}
