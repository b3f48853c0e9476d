/*
 * Holds a snapshot's file lists to a shared budget while the records arrive one by one. Each new
 * list is first cut to the current length limit, then costed; if the total overruns, a lower limit
 * is searched for and applied to all records so far. Costs are matched to records by index, so Add
 * must be called once per record, in array order.
 */
#include "snapshot/SnapshotBound.h"

#include <algorithm>
#include <utility>

std::size_t ListCost(const ProcessRecord& record) {
    std::size_t cost = 0;
    for (DWORD j = 1; j < record.nModuleCount; ++j)
        cost +=
            LoadedFileCost(static_cast<std::size_t>(record.pModules[j].strPath.GetLength()),
                           static_cast<std::size_t>(record.pModules[j].strFileName.GetLength()));
    return cost;
}

void CutList(ProcessRecord& record, std::size_t nBytes) {
    DWORD kept = std::min<DWORD>(record.nModuleCount, 1);
    // Stops at the first file that does not fit, even if a later one would, so the list stays a
    // prefix.
    for (std::size_t cost = 0; kept < record.nModuleCount; ++kept) {
        const ModuleRecord& module = record.pModules[kept];
        cost += LoadedFileCost(static_cast<std::size_t>(module.strPath.GetLength()),
                               static_cast<std::size_t>(module.strFileName.GetLength()));
        if (cost > nBytes)
            break;
    }
    if (kept == record.nModuleCount)
        return;
    // Allocated before the old array is freed: if this throws, the record is still whole.
    auto* modules = new ModuleRecord[kept];
    for (DWORD j = 0; j < kept; ++j)
        modules[j] = std::move(record.pModules[j]);
    delete[] record.pModules;
    record.pModules = modules;
    record.nModuleCount = kept;
    record.bListCut = TRUE;
}

CSnapshotBound::CSnapshotBound(DWORD nRecords, std::size_t nBudget) : m_budget(nBudget) {
    m_costs.reserve(nRecords);
}

void CSnapshotBound::Add(ProcessRecord* pRecords, DWORD n) {
    ProcessRecord& record = pRecords[n - 1];
    if (m_threshold != SIZE_MAX)
        CutList(record, m_threshold);
    m_costs.push_back(ListCost(record));
    m_total += m_costs.back();
    if (m_total <= m_budget)
        return;
    // The longest length to cut to: found by halving, as what the lists cut to a length cost
    // together only grows with it.
    std::size_t low = 0;
    // The limit only falls, since files already cut are gone.
    std::size_t high = std::min(m_threshold, *std::max_element(m_costs.begin(), m_costs.end()));
    while (low < high) {
        // Rounded up, or low = mid would loop forever once high is low + 1. Costs 100, 40 and 90
        // with a budget of 200 give 80: 80 + 40 + 80.
        const std::size_t mid = low + (high - low + 1) / 2;
        std::size_t sum = 0;
        for (const std::size_t cost : m_costs)
            sum += std::min(cost, mid);
        if (sum <= m_budget)
            low = mid;
        else
            high = mid - 1;
    }
    m_threshold = low;
    m_total = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (m_costs[i] > m_threshold) {
            CutList(pRecords[i], m_threshold);
            // Costed again because cuts fall between whole files and may land below the limit.
            m_costs[i] = ListCost(pRecords[i]);
        }
        m_total += m_costs[i];
    }
}
