// The count label both list dialogs show beside their lists.
#pragma once

#include "platform/ListCtrl.h"
#include "platform/Static.h"

// Shows the list's row count in the label: "%1!d!个" (IDS_ROW_COUNT), so 57 rows read 57个.
void ShowRowCount(CStatic& label, const CListCtrl& list);
