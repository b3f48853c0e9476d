// The Prometheus text format (version 0.0.4), as node_exporter's textfile collector reads it:
// one gauge family after another, each with its help and type, label values escaped
// (MetricsLabelValue). Written in full at the end, once the counts are known.
#include "app/Escapes.h"
#include "app/OutputWriter.h"

#include <cstdio>

namespace {

class CMetricsWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    void BeginList() override {}
    void Process(const ProcessRecord&) override {} // --list gives counts only
    void BeginStale() override { m_bStale = true; }
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files) override {
        ++m_nNeedRestart;
        m_series.append("kovalin_process_stale_files{pid=\"")
            .append(std::to_string(record.dwProcessId))
            .append("\",name=\"")
            .append(MetricsLabelValue(record.strName.View()))
            .append("\",path=\"")
            .append(MetricsLabelValue(record.strPath.View()))
            .append("\"} ")
            .append(std::to_string(files.size()))
            .append("\n");
    }
    // The command line gives no other command to this format.
    void BeginWhoLoaded(std::string_view) override {}
    void BeginFiles(const ProcessRecord&) override {}
    void File(const ModuleRecord&, bool) override {}
    void BeginCopy(const ProcessRecord&, std::string_view) override {}
    void Copied(const CopyLine&) override {}

private:
    void Close(const ReadingFacts& facts) override {
        Gauge("kovalin_processes", "Processes running on the machine.");
        Sample("kovalin_processes", std::to_string(facts.nProcesses));
        Gauge("kovalin_processes_unreadable",
              "Processes whose loaded files could not be read: without root, other users' "
              "processes (kernel threads and zombies, which have none, are not counted).");
        Sample("kovalin_processes_unreadable", std::to_string(facts.nUnreadable));
        Gauge("kovalin_processes_lists_cut",
              "Processes that map more files than are kept for one: only the first of their "
              "loaded files were read.");
        Sample("kovalin_processes_lists_cut", std::to_string(facts.cut.size()));
        if (m_bStale) {
            Gauge("kovalin_processes_need_restart",
                  "Processes that still run a file (a library, their executable) deleted or "
                  "replaced on disk since they loaded it.");
            Sample("kovalin_processes_need_restart", std::to_string(m_nNeedRestart));
            Gauge("kovalin_process_stale_files",
                  "Files deleted or replaced on disk since the process loaded them, for each "
                  "process that needs a restart.");
            m_text += m_series;
        }
        Gauge("kovalin_read_duration_seconds",
              "Time the reading took: the processes, their loaded files and, for the "
              "restart hints, whether each file is still the one on disk.");
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", facts.dSeconds);
        Sample("kovalin_read_duration_seconds", seconds);
        m_text += "# EOF\n";
    }
    void Gauge(const char* name, const char* help) {
        m_text.append("# HELP ").append(name).append(" ").append(help).append("\n");
        m_text.append("# TYPE ").append(name).append(" gauge\n");
    }
    void Sample(const char* name, const std::string& value) {
        m_text.append(name).append(" ").append(value).append("\n");
    }

    bool m_bStale = false;
    DWORD m_nNeedRestart = 0;
    std::string m_series;
};

} // namespace

std::unique_ptr<COutputWriter> MakeMetricsWriter(std::ostream& out) {
    return std::make_unique<CMetricsWriter>(out);
}
