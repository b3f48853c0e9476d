// The command line's output formats: every command tells a writer what it found, in the same
// calls whatever the format, and the writer puts it in its format. A writer gathers its text
// and hands it to its stream on Flush.
#pragma once

#include "framework/Types.h"
#include "platform/FileVerdict.h"
#include "platform/ProcessUnit.h"
#include "snapshot/ProcessSnapshot.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A process whose list of loaded files was cut: it maps more than a list holds.
struct CutList {
    DWORD dwProcessId = 0;
    std::string name;
    DWORD nFilesListed = 0;
};

// What a command found out about the reading itself.
struct ReadingFacts {
    DWORD nProcesses = 0;  // every process read
    DWORD nUnreadable = 0; // of those, the ones the user may not read (not kernel threads)
    std::vector<CutList> cut;
    double dSeconds = 0; // from the start of the reading until the answer was complete
};

// A process of a unit, as --stale --units lists them.
struct UnitProcess {
    DWORD dwProcessId = 0;
    std::string name;
};

// One file of a copy, as --copy reports it.
struct CopyLine {
    std::string_view source;
    std::string_view destination;
    bool bCopied = false;
    const char* status = "";   // "copied", "skipped" or "failed"
    const char* key = nullptr; // why, for a program; null when copied
    std::string_view message;  // why, for a person; empty when copied
};

class COutputWriter {
public:
    explicit COutputWriter(std::ostream& out) : m_out(out) {}
    virtual ~COutputWriter() = default;
    COutputWriter(const COutputWriter&) = delete;
    COutputWriter& operator=(const COutputWriter&) = delete;

    // Each answer is one Begin..., its items, and End.
    // --list and --who-loaded FILE: processes, with Process().
    virtual void BeginList() = 0;
    virtual void BeginWhoLoaded(std::string_view file) = 0;
    virtual void Process(const ProcessRecord& record) = 0;
    // --stale: each process that needs a restart, with its stale files (indices of pModules)
    // and the unit it runs in (kind None: none).
    virtual void BeginStale() = 0;
    virtual void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files,
                              const ProcessUnit& unit) = 0;
    // --stale --units: each unit with processes that need a restart, and those processes.
    virtual void BeginUnits() = 0;
    virtual void Unit(const ProcessUnit& unit, const std::vector<UnitProcess>& processes) = 0;
    // --loaded: the process's files, with whether each is stale.
    virtual void BeginFiles(const ProcessRecord& record) = 0;
    virtual void File(const ModuleRecord& module, bool bStale) = 0;
    // --verify: each process with the verdict on each of its loaded files (verdicts[j] for
    // record.pModules[j]).
    virtual void BeginVerify() = 0;
    virtual void VerifiedProcess(const ProcessRecord& record,
                                 const std::vector<FILEVERDICT>& verdicts) = 0;
    // --copy: each file as it is copied.
    virtual void BeginCopy(const ProcessRecord& record, std::string_view folder) = 0;
    virtual void Copied(const CopyLine& line) = 0;
    // The answer is complete.
    void End(const ReadingFacts& facts) {
        Close(facts);
        m_bComplete = true;
    }

    bool IsComplete() const { return m_bComplete; }
    // Hands what was written so far to the stream.
    void Flush() {
        m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        m_out.flush();
        m_text.clear();
    }
    // The same once what was written is long: an answer about many processes or files is not
    // held whole.
    void FlushSome() {
        if (m_text.size() >= std::size_t{64} * 1024)
            Flush();
    }

protected:
    virtual void Close(const ReadingFacts& facts) = 0;
    std::string m_text;

private:
    std::ostream& m_out;
    bool m_bComplete = false;
};

// Tab-separated lines (the default): names escaped as EscapeField says.
std::unique_ptr<COutputWriter> MakeTabSeparatedWriter(std::ostream& out);
// One JSON document: names and paths as JsonNameMembers writes them.
std::unique_ptr<COutputWriter> MakeJsonWriter(std::ostream& out);
// The Prometheus text format, version 0.0.4 (what node_exporter's textfile collector reads),
// ended with OpenMetrics' "# EOF", so that it reads as either. Counts for --list; for --stale,
// counts and a series for each process that needs a restart, at most 100 of them (those with the
// most stale files); for --verify, the same for the processes that run suspect code. It answers
// no other command.
std::unique_ptr<COutputWriter> MakeMetricsWriter(std::ostream& out);
