// Modal dialogs built from the templates of the resource tables.
#pragma once

#include "framework/Wnd.h"

class wxDialog;
class CDialog;

class CDataExchange {
public:
    explicit CDataExchange(CDialog* pDlgWnd) : m_pDlgWnd(pDlgWnd) {}
    CDialog* m_pDlgWnd;
};

// Binds a wrapper member to the control with that id that the template created.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the window, runs OnInitDialog and the modal loop; the result EndDialog gave.
    virtual int DoModal();
    void EndDialog(int nResult);

    // Builds the window and runs OnInitDialog without a modal loop; the window stays hidden.
    // For tests, which then drive the handlers themselves.
    BOOL Create();
    // Destroys the window; the wrappers bound to its controls let go of them.
    void DestroyWindow();

    virtual BOOL OnInitDialog();

    // The result EndDialog last gave, or -1 while the dialog has not ended.
    int GetModalResult() const { return m_nModalResult; }

    // The CDialog whose window this is, if any.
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
