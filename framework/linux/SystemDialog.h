// Modal dialogs over wxWidgets (the contract: framework/Dialog.h): a wxDialog built from the
// template, each control placed in dialog units of the template's font.
#pragma once

#include "framework/Wnd.h"

class wxDialog;
class CDialog;

class CDataExchange {
public:
    explicit CDataExchange(CDialog* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}
    CDialog* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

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

    static CDialog* FromWindow(wxWindow* pWnd);

    // Opens the system menu as a pop-up (Alt+Space, Shift+F10, the Menu key, a right click
    // on the background).
    void ShowSystemMenu();

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose() override;

    UINT m_nIDTemplate;

    DECLARE_MESSAGE_MAP()

private:
    void BuildFromTemplate();

    wxDialog* m_pDialog = nullptr;
    int m_nModalResult = -1;
};
