#include "ui/RowOrdering.h"

#include "platform/ListCtrl.h"

namespace {
CString RowName(const CListCtrl& list, LPARAM itemData) {
    LVFINDINFO find{}; // the system's has more members than the two asked for here
    find.flags = LVFI_PARAM;
    find.lParam = itemData;
    return list.GetItemText(list.FindItem(&find), 0);
}
} // namespace

int CompareRowNames(LPARAM itemData1, LPARAM itemData2, LPARAM listControl) {
    const CListCtrl& list = *reinterpret_cast<const CListCtrl*>(listControl);
    CString name1 = RowName(list, itemData1);
    CString name2 = RowName(list, itemData2);
    name1.MakeUpper();
    name2.MakeUpper();
    const auto order = name1 <=> name2; // bytes as unsigned; a prefix first
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
