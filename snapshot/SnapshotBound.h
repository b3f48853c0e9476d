// What a snapshot's lists of loaded files may cost together, kept to as the snapshot is built.
#pragma once

#include "framework/Types.h"
#include "snapshot/ProcessSnapshot.h"

#include <cstddef>
#include <vector>

// What a record's list costs against the bounds (LoadedFileCost): every file but the
// executable, which a list holds whatever the others cost.
std::size_t ListCost(const ProcessRecord& record);

// Cuts the record's list to its first files that cost at most nBytes (its executable always
// stays), into an array of their own size, and marks it cut.
void CutList(ProcessRecord& record, std::size_t nBytes);

// Keeps a snapshot's lists within a budget as it is built, by cutting the largest: every list
// longer than one length to that length, the longest that keeps them all within the budget,
// so that however many processes map too much, the others keep their lists whole.
class CSnapshotBound {
public:
    CSnapshotBound(DWORD nRecords, std::size_t nBudget);
    // Takes in the record just built, pRecords[n - 1], cutting it or any before it.
    void Add(ProcessRecord* pRecords, DWORD n);

private:
    std::vector<std::size_t> m_costs; // each record's, as it is now
    std::size_t m_total = 0;
    std::size_t m_budget;
    std::size_t m_threshold = SIZE_MAX; // the length lists are cut to, once they must be
};
