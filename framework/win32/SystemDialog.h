// Modal dialogs by the system's dialog manager (the contract: framework/Dialog.h), from a
// template built in memory.
#pragma once

#include "framework/Wnd.h"

#include <vector>

class CDialog;

class CDataExchange {
public:
    explicit CDataExchange(CDialog* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}
    CDialog* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// A template of the resource tables as the dialog manager takes it: an extended dialog template
// (DLGTEMPLATEEX with a DLGITEMTEMPLATEEX a control) in memory, its texts loaded from the
// string table in the user's language. The dialog is centred on its owner; dwRemoveStyle is
// taken from its styles (WS_VISIBLE, for a dialog that must not show).
std::vector<WORD> AfxBuildDialogTemplate(const DialogTemplate& t, DWORD dwRemoveStyle = 0);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual int DoModal();
    void EndDialog(int nResult);

    BOOL Create();
    void DestroyWindow();

    virtual BOOL OnInitDialog();

    int GetModalResult() const { return m_nModalResult; }

    static CDialog* FromWindow(HWND hWnd);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Owner() const;

    bool m_bModal = false;
    int m_nModalResult = -1;
};
