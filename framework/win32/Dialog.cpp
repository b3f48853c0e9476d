#include "framework/Dialog.h"

#include "framework/DialogLayout.h"
#include "framework/WinApp.h"
#include "framework/win32/Utf16.h"

#include <stdexcept>
#include <string>

namespace {

// Appends to an extended dialog template, which is a sequence of WORDs with some DWORDs and
// strings among them.
class TemplateWriter {
public:
    explicit TemplateWriter(std::vector<WORD>& out) : m_out(out) {}
    void Word(WORD w) { m_out.push_back(w); }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Short(short s) { Word(static_cast<WORD>(s)); }
    void String(const std::wstring& text) {
        for (wchar_t c : text)
            Word(static_cast<WORD>(c));
        Word(0);
    }
    void Ordinal(WORD id) {
        Word(0xFFFF);
        Word(id);
    }
    void AlignToDword() {
        if (m_out.size() % 2)
            Word(0);
    }

private:
    std::vector<WORD>& m_out;
};

std::wstring TextOf(UINT nID) { return nID ? AfxWiden(AfxLoadString(nID)) : std::wstring(); }

// How wide a button or a label needs to be for its text, drawn in its own font ('&' marks a
// mnemonic unless the label shows its text as it stands); -1 for any other control. dc: a
// memory DC of the screen's kind, one for all the controls (a control's own DC would cost a
// round trip to the window system for each).
int TextWidth(HDC dc, HWND hControl, int padding) {
    wchar_t cls[16] = {};
    GetClassNameW(hControl, cls, 16);
    const LONG style = GetWindowLongW(hControl, GWL_STYLE);
    const bool bButton = lstrcmpiW(cls, L"Button") == 0;
    const bool bLabel = lstrcmpiW(cls, L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
    if (!bButton && !bLabel)
        return -1;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hControl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(hControl, text.data(), static_cast<int>(text.size()))));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(hControl, WM_GETFONT, 0, 0));
    const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    RECT rect{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_SINGLELINE | (bLabel && (style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    SelectObject(dc, old);
    return rect.right + (bButton ? 2 * padding : 0);
}

// Gives every text the room it needs (AfxFitTexts), the dialog widened as far as that takes and
// kept where it was centred. A text that fits changes nothing.
void FitTexts(HWND hDialog) {
    RECT spacing{0, 0, 4, 0};
    MapDialogRect(hDialog, &spacing);
    std::vector<HWND> windows;
    std::vector<AfxLaidControl> controls;
    HDC dc = CreateCompatibleDC(nullptr);
    for (HWND c = GetWindow(hDialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&r), 2);
        const AfxLayoutRect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        windows.push_back(c);
        controls.push_back({rect, dc ? TextWidth(dc, c, spacing.right) : -1, rect});
    }
    if (dc)
        DeleteDC(dc);
    RECT client{};
    GetClientRect(hDialog, &client);
    const int width = AfxFitTexts(controls, spacing.right, client.right);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const AfxLayoutRect& f = controls[i].fitted;
        if (f != controls[i].rect)
            SetWindowPos(windows[i], nullptr, f.x, f.y, f.width, f.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (width > client.right) {
        RECT window{};
        GetWindowRect(hDialog, &window);
        const int growth = width - client.right;
        SetWindowPos(hDialog, nullptr, window.left - growth / 2, window.top,
                     window.right - window.left + growth, window.bottom - window.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

} // namespace

std::vector<WORD> AfxBuildDialogTemplate(const DialogTemplate& t, DWORD dwRemoveStyle) {
    std::vector<WORD> out;
    TemplateWriter w(out);
    w.Word(1);      // dlgVer
    w.Word(0xFFFF); // signature: extended
    w.Dword(0);     // helpID
    w.Dword(t.dwExStyle);
    // Where Linux centres a dialog, Windows does too.
    w.Dword((t.dwStyle | DS_SETFONT | DS_CENTER) & ~dwRemoveStyle);
    w.Word(static_cast<WORD>(t.nItems));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.String(TextOf(t.nIDCaption));
    w.Word(static_cast<WORD>(t.nPointSize));
    w.Word(0);                                // weight: the face's own
    w.Word(MAKEWORD(FALSE, DEFAULT_CHARSET)); // not italic; the default character set
    w.String(AfxWiden(std::string_view(t.pszFontFace ? t.pszFontFace : "")));
    for (std::size_t i = 0; i < t.nItems; ++i) {
        const DialogItemTemplate& item = t.pItems[i];
        w.AlignToDword();
        w.Dword(0); // helpID
        w.Dword(0); // exStyle
        w.Dword(item.dwStyle);
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        w.Dword(static_cast<DWORD>(item.nID)); // -1, none, is 0xFFFFFFFF
        w.String(AfxWiden(std::string_view(item.pszClass)));
        if (item.nIcon) // a static's icon: the resource, by its number
            w.Ordinal(static_cast<WORD>(item.nIcon));
        else
            w.String(TextOf(item.nIDText));
        w.Word(0); // no creation data
    }
    return out;
}

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
// clang-format on

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    if (!rControl.m_hWnd)
        rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate) {
    m_pParent = pParentWnd;
}

CDialog::~CDialog() { DestroyWindow(); }

CDialog* CDialog::FromWindow(HWND hWnd) {
    return dynamic_cast<CDialog*>(FromHandlePermanent(hWnd));
}

HWND CDialog::Owner() const {
    // Like any dialog without a parent of its own, it belongs to the main window.
    CWnd* pOwner = m_pParent;
    if (!pOwner && AfxGetApp() && AfxGetApp()->m_pMainWnd != this)
        pOwner = AfxGetApp()->m_pMainWnd;
    return pOwner ? pOwner->m_hWnd : nullptr;
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hWnd, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    // The dialog's messages go through its window procedure (CWnd::AfxWndProc), which is in
    // place from here on; the dialog manager's own handling is what is left.
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* pDialog = reinterpret_cast<CDialog*>(lParam);
    pDialog->SubclassWindow(hWnd);
    FitTexts(hWnd);
    return pDialog->OnInitDialog();
}

BOOL CDialog::Create() {
    if (m_hWnd)
        return FALSE;
    const DialogTemplate* t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        throw std::runtime_error("no dialog template " + std::to_string(m_nIDTemplate));
    const std::vector<WORD> data = AfxBuildDialogTemplate(*t, WS_VISIBLE);
    m_nModalResult = -1;
    return CreateDialogIndirectParamW(
               GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(data.data()), Owner(),
               &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this)) != nullptr;
}

int CDialog::DoModal() {
    const DialogTemplate* t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        throw std::runtime_error("no dialog template " + std::to_string(m_nIDTemplate));
    const std::vector<WORD> data = AfxBuildDialogTemplate(*t);
    m_nModalResult = -1;
    m_bModal = true;
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(data.data()), Owner(),
        &CDialog::AfxDlgProc, reinterpret_cast<LPARAM>(this));
    m_bModal = false;
    return static_cast<int>(result);
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    if (m_bModal && m_hWnd)
        ::EndDialog(m_hWnd, nResult);
}

void CDialog::DestroyWindow() {
    HWND hWnd = m_hWnd;
    Detach(); // the wrappers let go first: no handler runs on a window going away
    if (hWnd)
        ::DestroyWindow(hWnd);
}

BOOL CDialog::OnInitDialog() {
    CDataExchange dx(this);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
