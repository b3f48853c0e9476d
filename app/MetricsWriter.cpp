// The Prometheus text format (version 0.0.4), as node_exporter's textfile collector reads it:
// one gauge family after another, each with its help and type, label values escaped and cut
// (MetricsLabelValue). Written in full at the end, once the counts are known.
#include "app/Escapes.h"
#include "app/OutputWriter.h"

#include <algorithm>
#include <cstdio>

namespace {

// The most processes that get a series of their own. Any user can start processes that need a
// restart, with a new pid at every run: without a bound, a scrape with a sample_limit would be
// rejected whole, and the series would pile up in Prometheus's storage. (The help texts say
// how many.)
constexpr std::size_t kMaxStaleSeries = 100;

// A process's series: its labels as written.
struct StaleSeries {
    DWORD dwProcessId = 0;
    std::size_t nFiles = 0;
    std::string name;
    std::string path;
    std::string unit;
};

// The order in which processes keep a series: the most stale files first, then the lowest pid,
// so that the same processes keep theirs from one run to the next.
bool KeptBefore(const StaleSeries& a, const StaleSeries& b) {
    return a.nFiles != b.nFiles ? a.nFiles > b.nFiles : a.dwProcessId < b.dwProcessId;
}

class CMetricsWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    void BeginList() override {}
    void Process(const ProcessRecord&) override {} // --list gives counts only
    void BeginStale() override { m_bStale = true; }
    // The kept series are a heap whose front is the one to give up first: however many
    // processes need a restart, no more than kMaxStaleSeries are held.
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files,
                      const ProcessUnit& unit) override {
        ++m_nNeedRestart;
        StaleSeries series;
        series.dwProcessId = record.dwProcessId;
        series.nFiles = files.size();
        if (m_kept.size() == kMaxStaleSeries) {
            ++m_nUnlisted;
            if (!KeptBefore(series, m_kept.front()))
                return;
            std::pop_heap(m_kept.begin(), m_kept.end(), KeptBefore);
            m_kept.pop_back();
        }
        series.name = MetricsLabelValue(record.strName.View());
        series.path = MetricsLabelValue(record.strPath.View());
        series.unit = MetricsLabelValue(unit.Path().View());
        m_kept.push_back(std::move(series));
        std::push_heap(m_kept.begin(), m_kept.end(), KeptBefore);
    }
    // The command line gives no other command to this format.
    void BeginUnits() override {}
    void Unit(const ProcessUnit&, const std::vector<UnitProcess>&) override {}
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
            Gauge("kovalin_processes_need_restart_unlisted",
                  "Processes that need a restart but have no kovalin_process_stale_files series: "
                  "only the 100 with the most stale files have one.");
            Sample("kovalin_processes_need_restart_unlisted", std::to_string(m_nUnlisted));
            Gauge("kovalin_process_stale_files",
                  "Files deleted or replaced on disk since the process loaded them, for each of "
                  "the 100 processes that need a restart with the most of them (then the lowest "
                  "pids).");
            // In pid order, as the other answers list processes.
            std::sort(m_kept.begin(), m_kept.end(), [](const StaleSeries& a, const StaleSeries& b) {
                return a.dwProcessId < b.dwProcessId;
            });
            for (const StaleSeries& series : m_kept)
                m_text.append("kovalin_process_stale_files{pid=\"")
                    .append(std::to_string(series.dwProcessId))
                    .append("\",name=\"")
                    .append(series.name)
                    .append("\",path=\"")
                    .append(series.path)
                    .append("\",unit=\"")
                    .append(series.unit)
                    .append("\"} ")
                    .append(std::to_string(series.nFiles))
                    .append("\n");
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
    DWORD m_nUnlisted = 0;
    std::vector<StaleSeries> m_kept;
};

} // namespace

std::unique_ptr<COutputWriter> MakeMetricsWriter(std::ostream& out) {
    return std::make_unique<CMetricsWriter>(out);
}
