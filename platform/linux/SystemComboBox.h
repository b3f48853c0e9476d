// The combo box the dialogs bind with DDX_Control, over a native GTK combo box.
#pragma once

#include "framework/Wnd.h"

#include <vector>

class wxChoice;

// A drop-down list: entries keep the order they are inserted in, each with a value.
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

protected:
    void PreSubclassWindow() override;

private:
    wxChoice* Choice() const;
    std::vector<DWORD_PTR> m_data;
    std::vector<CString> m_texts;
};
