// The combo box the dialogs bind with DDX_Control: the system's ComboBox, as a drop-down list.
#pragma once

#include "framework/Wnd.h"

// Entries keep the order they are inserted in (CB_INSERTSTRING never sorts, even under
// CBS_SORT), each with a value.
class CComboBox : public CWnd {
public:
    void ResetContent();
    int InsertString(int nIndex, const char* lpszString);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int GetCount() const;
    int GetCurSel() const;
    // Selects without notifying the program; -1 clears the selection.
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, CString& rString) const;
};
