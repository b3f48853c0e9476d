// Tab-separated lines: one per process, file or stale file, its fields escaped (EscapeField).
#include "app/Escapes.h"
#include "app/OutputWriter.h"
#include "app/VerdictKeys.h"

namespace {

class CTabSeparatedWriter final : public COutputWriter {
public:
    using COutputWriter::COutputWriter;

    void BeginList() override {}
    void BeginWhoLoaded(std::string_view) override {}
    // "pid\tname\tpath"
    void Process(const ProcessRecord& record) override {
        AppendProcess(record);
        m_text.append(EscapeField(record.strPath.View())).append("\n");
    }
    void BeginStale() override {}
    // One line for each stale file: "pid\tname\tfile\tunit", the unit as it stands in the
    // hierarchy (ProcessUnit::Path), "-" for none: a field after the others, so that what read
    // the first three still does.
    void StaleProcess(const ProcessRecord& record, const std::vector<DWORD>& files,
                      const ProcessUnit& unit) override {
        const std::string strUnit =
            unit.kind == UnitKind::None ? "-" : EscapeField(unit.Path().View());
        for (const DWORD j : files) {
            AppendProcess(record);
            m_text.append(EscapeField(record.pModules[j].strPath.View()))
                .append("\t")
                .append(strUnit)
                .append("\n");
        }
    }
    void BeginUnits() override {}
    // "unit\tkind\tuser\tpids": the unit's own name, "service", "user-service", "session",
    // "container" or "none", the user (by name where there is one) of a user's unit, and the
    // ids of its processes, ascending, by commas; "-" where a field has nothing to say. So that
    // `awk -F'\t' '$2 == "service" {print $1}' | xargs systemctl restart` restarts them.
    void Unit(const ProcessUnit& unit, const std::vector<UnitProcess>& processes) override {
        const bool bUser = unit.kind == UnitKind::UserService || unit.kind == UnitKind::Session;
        m_text.append(unit.kind == UnitKind::None ? "-" : EscapeField(unit.strName.View()))
            .append("\t")
            .append(unit.KindName())
            .append("\t")
            .append(!bUser                   ? "-"
                    : unit.strUser.IsEmpty() ? std::to_string(unit.dwUserId)
                                             : EscapeField(unit.strUser.View()))
            .append("\t");
        for (std::size_t i = 0; i < processes.size(); ++i)
            m_text.append(i == 0 ? "" : ",").append(std::to_string(processes[i].dwProcessId));
        m_text.append("\n");
    }
    void BeginFiles(const ProcessRecord&) override {}
    // "name\tpath"
    void File(const ModuleRecord& module, bool) override {
        m_text.append(EscapeField(module.strFileName.View()))
            .append("\t")
            .append(EscapeField(module.strPath.View()))
            .append("\n");
    }
    void BeginVerify() override {}
    // "pid\tfile\tverdict\tpackage\tversion\tdetail" for each file, "-" for a field with
    // nothing to say (VerdictKey, VerdictDetail).
    void VerifiedProcess(const ProcessRecord& record,
                         const std::vector<FILEVERDICT>& verdicts) override {
        for (std::size_t j = 0; j < verdicts.size() && j < record.nModuleCount; ++j) {
            const FILEVERDICT& verdict = verdicts[j];
            m_text.append(std::to_string(record.dwProcessId))
                .append("\t")
                .append(EscapeField(record.pModules[j].strPath.View()))
                .append("\t")
                .append(VerdictKey(verdict.kind))
                .append("\t")
                .append(verdict.strPackage.IsEmpty() ? "-" : EscapeField(verdict.strPackage.View()))
                .append("\t")
                .append(verdict.strVersion.IsEmpty() ? "-" : EscapeField(verdict.strVersion.View()))
                .append("\t")
                .append(VerdictDetail(verdict))
                .append("\n");
        }
    }
    void BeginCopy(const ProcessRecord&, std::string_view) override {}
    // "status\tsource\tdestination", and "\twhy" unless copied.
    void Copied(const CopyLine& line) override {
        m_text.append(line.status)
            .append("\t")
            .append(EscapeField(line.source))
            .append("\t")
            .append(EscapeField(line.destination));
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
