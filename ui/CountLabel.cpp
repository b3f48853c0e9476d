#include "ui/CountLabel.h"

void ShowRowCount(CStatic& label, const CListCtrl& list) {
    CString strCount;
    strCount.FormatMessage("%1!d!个", list.GetItemCount());
    label.SetWindowText(strCount);
}
