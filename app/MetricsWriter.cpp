// The Prometheus text format (version 0.0.4), as node_exporter's textfile collector reads it:
// one gauge family after another, each with its help and type, label values escaped and cut
// (MetricsLabelValue). Written in full at the end, once the counts are known.
#include "app/Escapes.h"
#include "app/OutputWriter.h"
#include "app/VerdictKeys.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files,
                      const ProcessUnit& unit) override {
        ++m_nNeedRestart;
        if (StaleSeries* series = Keep(record, files.size()))
            series->unit = MetricsLabelValue(unit.Path().View());
    }
    void BeginVerify() override { m_bVerify = true; }
    // Every file counts by its verdict; a process that runs suspect code gets a series, as a
    // process that needs a restart does, and as few of them.
    void VerifiedProcess(const ProcessRecord& record,
                         const std::vector<FILEVERDICT>& verdicts) override {
        std::size_t nSuspect = 0;
        for (const FILEVERDICT& verdict : verdicts) {
            ++m_verdicts[static_cast<std::size_t>(verdict.kind)];
            nSuspect += verdict.IsSuspect() ? 1 : 0;
        }
        if (nSuspect == 0)
            return;
        ++m_nSuspect;
        Keep(record, nSuspect);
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
    // The kept series are a heap whose front is the one to give up first: however many
    // processes there are, no more than kMaxStaleSeries are held. The series kept for this
    // process, its labels but the unit written, or null when it has none.
    StaleSeries* Keep(const ProcessRecord& record, std::size_t nFiles) {
        StaleSeries series;
        series.dwProcessId = record.dwProcessId;
        series.nFiles = nFiles;
        if (m_kept.size() == kMaxStaleSeries) {
            ++m_nUnlisted;
            if (!KeptBefore(series, m_kept.front()))
                return nullptr;
            std::pop_heap(m_kept.begin(), m_kept.end(), KeptBefore);
            m_kept.pop_back();
        }
        series.name = MetricsLabelValue(record.strName.View());
        series.path = MetricsLabelValue(record.strPath.View());
        m_kept.push_back(std::move(series));
        std::push_heap(m_kept.begin(), m_kept.end(), KeptBefore);
        // The heap's order does not depend on the labels: the new series, wherever it went,
        // is found by its pid.
        for (StaleSeries& kept : m_kept)
            if (kept.dwProcessId == record.dwProcessId)
                return &kept;
        return nullptr;
    }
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
            KeptSeries("kovalin_process_stale_files", true);
        }
        if (m_bVerify)
            CloseVerify();
        Gauge("kovalin_read_duration_seconds",
              "Time the reading took: the processes, their loaded files and, for the "
              "restart hints, whether each file is still the one on disk.");
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.6f", facts.dSeconds);
        Sample("kovalin_read_duration_seconds", seconds);
        m_text += "# EOF\n";
    }
    void CloseVerify() {
        Gauge("kovalin_processes_unverified_code",
              "Processes that run code that differs from the package that installed it, or that "
              "no package installed in a folder packages own (on Windows, whose signature does "
              "not verify).");
        Sample("kovalin_processes_unverified_code", std::to_string(m_nSuspect));
        Gauge("kovalin_processes_unverified_code_unlisted",
              "Processes that run such code but have no kovalin_process_unverified_files series: "
              "only the 100 with the most such files have one.");
        Sample("kovalin_processes_unverified_code_unlisted", std::to_string(m_nUnlisted));
        Gauge("kovalin_loaded_files",
              "Loaded files of every process read, by verdict (a file loaded by two processes "
              "counts twice).");
        for (std::size_t k = 0; k < m_verdicts.size(); ++k)
            m_text.append("kovalin_loaded_files{verdict=\"")
                .append(VerdictKey(static_cast<VerdictKind>(k)))
                .append("\"} ")
                .append(std::to_string(m_verdicts[k]))
                .append("\n");
        Gauge("kovalin_process_unverified_files",
              "Loaded files that differ from their package, or that no package installed in a "
              "folder packages own, for each of the 100 processes with the most of them (then "
              "the lowest pids).");
        KeptSeries("kovalin_process_unverified_files", false);
    }
    // The kept series of the family, in pid order as the other answers list processes; with
    // bUnit their unit label too.
    void KeptSeries(const char* family, bool bUnit) {
        std::sort(m_kept.begin(), m_kept.end(), [](const StaleSeries& a, const StaleSeries& b) {
            return a.dwProcessId < b.dwProcessId;
        });
        for (const StaleSeries& series : m_kept) {
            m_text.append(family)
                .append("{pid=\"")
                .append(std::to_string(series.dwProcessId))
                .append("\",name=\"")
                .append(series.name)
                .append("\",path=\"")
                .append(series.path);
            if (bUnit)
                m_text.append("\",unit=\"").append(series.unit);
            m_text.append("\"} ").append(std::to_string(series.nFiles)).append("\n");
        }
    }
    void Gauge(const char* name, const char* help) {
        m_text.append("# HELP ").append(name).append(" ").append(help).append("\n");
        m_text.append("# TYPE ").append(name).append(" gauge\n");
    }
    void Sample(const char* name, const std::string& value) {
        m_text.append(name).append(" ").append(value).append("\n");
    }

    bool m_bStale = false;
    bool m_bVerify = false;
    DWORD m_nSuspect = 0;
    // How many files had each verdict, by VerdictKind.
    std::array<std::uint64_t, static_cast<std::size_t>(VerdictKind::NoDatabase) + 1> m_verdicts{};
    DWORD m_nNeedRestart = 0;
    DWORD m_nUnlisted = 0;
    std::vector<StaleSeries> m_kept;
};

} // namespace

std::unique_ptr<COutputWriter> MakeMetricsWriter(std::ostream& out) {
    return std::make_unique<CMetricsWriter>(out);
}
