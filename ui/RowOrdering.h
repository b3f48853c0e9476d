// Ordering list rows by name.
#pragma once

#include "framework/Types.h"

// The list's sort comparison: the column 0 texts of the rows holding itemData1 and itemData2
// in the CListCtrl that listControl points to, upper-cased and compared byte by byte as
// unsigned values. Negative, zero or positive.
int CompareRowNames(LPARAM itemData1, LPARAM itemData2, LPARAM listControl);
