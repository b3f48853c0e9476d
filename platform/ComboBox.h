// The drop-down-list combo box the dialogs bind with DDX_Control, CComboBox: declared once here,
// carried out by each platform's ComboBox.cpp (platform/linux/ over a GTK combo box,
// platform/win32/ over the system's ComboBox).
#pragma once

#include "framework/Wnd.h"

#include <memory>

// A drop-down list. Entries keep the order they are inserted in, whatever the template's style
// says (CBS_SORT included), each with a value.
class CComboBox : public CWnd {
public:
    CComboBox();
    ~CComboBox() override;

    void ResetContent();
    // Inserts at nIndex, -1 for the end; the entry's index.
    int InsertString(int nIndex, const char* lpszString);
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    DWORD_PTR GetItemData(int nIndex) const;
    int GetCount() const;
    int GetCurSel() const;
    // Selects without notifying the program; -1 clears the selection.
    int SetCurSel(int nSelect);
    void GetLBText(int nIndex, CString& rString) const;

    // What the platform keeps beside the native control (on Linux the entries, which GTK's
    // combo box cannot hold with a value; on Windows nothing: the control holds them).
    struct Impl;

protected:
    void PreSubclassWindow() override;

private:
    std::unique_ptr<Impl> m_pImpl;
};
