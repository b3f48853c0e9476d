// The yardstick for Kovalin's first window on Windows: the barest Win32 dialog of its kind, a
// list view with 6 rows of 3 columns, a label and 5 buttons, made straight from a template in
// memory. It closes when told to (WM_CLOSE). With the argument "calls" it first makes the
// process-status calls a snapshot makes (every process opened, its modules listed, each
// module's path read), keeping nothing: the same dialog with the system's part of the work.
#include "ProcessStatusCalls.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

namespace {

void Word(std::vector<WORD>& t, WORD w) { t.push_back(w); }
void Text(std::vector<WORD>& t, const wchar_t* s) {
    do
        t.push_back(static_cast<WORD>(*s));
    while (*s++);
}

void Item(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id,
          const wchar_t* cls, const wchar_t* text) {
    if (t.size() % 2)
        Word(t, 0);
    const DWORD header[] = {style, 0};
    t.insert(t.end(), reinterpret_cast<const WORD*>(header),
             reinterpret_cast<const WORD*>(header) + 4);
    for (short v : {x, y, cx, cy})
        Word(t, static_cast<WORD>(v));
    Word(t, id);
    Text(t, cls);
    Text(t, text);
    Word(t, 0);
}

INT_PTR CALLBACK Proc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        HWND list = GetDlgItem(hWnd, 1001);
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 120;
            column.pszText = const_cast<wchar_t*>(L"column");
            SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
        }
        for (int r = 0; r < 6; ++r) {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = r;
            item.pszText = const_cast<wchar_t*>(L"row");
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            for (int c = 1; c < 3; ++c) {
                item.iSubItem = c;
                SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
            }
        }
        return TRUE;
    }
    if (message == WM_CLOSE) {
        EndDialog(hWnd, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "calls") == 0)
        ProcessStatusCalls();
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    std::vector<WORD> t;
    const DWORD header[] = {
        DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0};
    t.insert(t.end(), reinterpret_cast<const WORD*>(header),
             reinterpret_cast<const WORD*>(header) + 4);
    Word(t, 7); // controls
    for (WORD v : {0, 0, 391, 281})
        Word(t, v);
    Word(t, 0);
    Word(t, 0);
    Text(t, L"");
    Word(t, 9);
    Text(t, L"宋体"); // the face of Kovalin's templates
    const DWORD child = WS_CHILD | WS_VISIBLE;
    Item(t, child | LVS_REPORT | WS_BORDER, 7, 21, 377, 228, 1001, WC_LISTVIEWW, L"");
    Item(t, child | SS_LEFT, 7, 10, 70, 8, 1004, L"Static", L"6");
    const short xs[] = {7, 75, 157, 265, 331};
    for (WORD i = 0; i < 5; ++i)
        Item(t, child | WS_TABSTOP, xs[i], 257, 53, 17, static_cast<WORD>(i + 1), L"Button",
             L"Button");
    return static_cast<int>(DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr, Proc, 0));
}
