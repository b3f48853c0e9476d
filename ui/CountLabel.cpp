/*
 * Formats the list's item count through a string resource into the label's text.
 */
#include "ui/CountLabel.h"

#include "ui/resources/Resource.h"

void ShowRowCount(CStatic& label, const CListCtrl& list) {
    CString strCount;
    strCount.FormatMessage(AfxLoadString(IDS_ROW_COUNT), list.GetItemCount());
    label.SetWindowText(strCount);
}
