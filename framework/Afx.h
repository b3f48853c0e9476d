// The application layer's constants and resource records: message and notification codes,
// window and control styles, and the tables that dialog templates, strings and icons are
// written in (the program's tables live in ui/resources/), with the framework's own texts.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"

#include <cstddef>

class CWnd;
using HWND = CWnd*;
using UINT_PTR = std::uintptr_t;

// Messages the program handles or sends.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

// Notification codes, for WM_COMMAND (in the high word of wParam) and WM_NOTIFY.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int NM_DBLCLK = -3;
constexpr int LVN_COLUMNCLICK = -108;

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;
};

constexpr WORD LOWORD(WPARAM w) { return static_cast<WORD>(w & 0xFFFF); }
constexpr WORD HIWORD(WPARAM w) { return static_cast<WORD>((w >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) { return WPARAM(low) | (WPARAM(high) << 16); }

// Command ids and dialog results.
constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;
constexpr UINT IDYES = 6;
constexpr UINT IDNO = 7;

// System commands (the low four bits are the system's own).
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_DEFBUTTON2 = 0x0100;

// Menus.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// Window icons and metrics.
constexpr int ICON_SMALL = 0;
constexpr int ICON_BIG = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// Window and dialog styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000; // on a top-level window, where WS_GROUP is unused
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;

// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_NOPREFIX = 0x0080;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;

// Extended list styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr DWORD LVS_EX_INFOTIP = 0x0400;

// Control classes of dialog templates.
inline constexpr const char WC_BUTTON[] = "Button";
inline constexpr const char WC_STATIC[] = "Static";
inline constexpr const char WC_COMBOBOX[] = "ComboBox";
inline constexpr const char WC_LISTVIEW[] = "SysListView32";

// One control of a dialog template. Positions and sizes are in dialog units. Texts are string
// resources, so that each is translated once, in the string table.
struct DialogItemTemplate {
    const char* pszClass;
    int nID;      // -1 for none
    UINT nIDText; // the string shown; 0 for none. A list view shows none: it is what a screen
                  // reader calls the list
    UINT nIcon;   // SS_ICON statics: the icon resource shown; 0 otherwise
    short x, y, cx, cy;
    DWORD dwStyle;
};

struct DialogTemplate {
    UINT nID;
    short x, y, cx, cy;
    UINT nIDCaption; // a string resource; 0 for none
    DWORD dwStyle;
    DWORD dwExStyle;
    const char* pszFontFace;
    int nPointSize;
    const DialogItemTemplate* pItems;
    std::size_t nItems;
    // What a screen reader calls the dialog when it has no caption (a string resource); 0 for
    // none.
    UINT nIDAccessibleName;
};

struct StringResource {
    UINT nID;
    const char* pszText;
};

struct IconImage {
    const unsigned char* pData; // PNG bytes
    std::size_t nSize;
};

struct IconResource {
    UINT nID;
    const IconImage* pImages;
    std::size_t nImages;
};

struct ResourceTable {
    const DialogTemplate* pDialogs;
    std::size_t nDialogs;
    const StringResource* pStrings;
    std::size_t nStrings;
    const IconResource* pIcons;
    std::size_t nIcons;
    // The strings' translations: gettext catalogs <folder>/<language>/LC_MESSAGES/<domain>.mo,
    // whose message ids are the strings as written here. The folder is relative to the
    // program's own folder unless it is absolute. A null domain: no translations.
    const char* pszTextDomain;
    const char* pszCatalogFolder;
};

// Marks a string-table text for the catalogs (xgettext --keyword=N_). It is translated when
// it is loaded, not here.
#define N_(text) text

// The framework's own texts: a string table of its own, in the program's text domain. The
// program's string ids stay below AFX_IDS_FIRST.
constexpr UINT AFX_IDS_FIRST = 0xE000;
constexpr UINT AFX_IDS_OK = 0xE001;  // message boxes' button, and dialogs' OK
constexpr UINT AFX_IDS_YES = 0xE002; // message boxes' buttons
constexpr UINT AFX_IDS_NO = 0xE003;
constexpr UINT AFX_IDS_MINIMIZE = 0xE004; // the system menu's standard entries
constexpr UINT AFX_IDS_CLOSE = 0xE005;
constexpr UINT AFX_IDS_OPEN = 0xE006; // the file dialog's titles
constexpr UINT AFX_IDS_SAVE_AS = 0xE007;
extern const StringResource g_afxStrings[];
extern const std::size_t g_afxStringCount;

// The program's resources, given once at start-up (and by tests).
void AfxSetResources(const ResourceTable* pResources);
const ResourceTable* AfxGetResources();
const DialogTemplate* AfxFindDialogTemplate(UINT nID);
const IconResource* AfxFindIcon(UINT nID);
// The text of a string resource (the program's, else the framework's) in the user's language,
// or an empty string. A translation that would insert other values than the text itself
// (FormatMessage's %1, %2!d!, ...) is not used: the text is shown as written.
CString AfxLoadString(UINT nID);
// The text as the table writes it, untranslated; null when there is none.
const char* AfxFindString(UINT nID);
// Takes the user's locale from the environment (setlocale(LC_ALL, "")) and finds the
// translations of the resource table's text domain in its catalog folder. Under the C and
// POSIX locales, and in a language without a catalog, strings load as written.
void AfxSetLocale();
