// The application layer's resource records: the tables that dialog templates, strings and icons
// are written in (the program's tables live in ui/resources/), with the framework's own texts,
// over the system's names for messages, styles and controls.
#pragma once

#include "framework/CString.h"
#include "framework/Types.h"

// The system's names for messages, styles, notifications and control classes: the SDK's
// own on Windows, this layer's on Linux (SystemNames.h in the platform's folder, as
// framework/Types.h says).
#include "SystemNames.h"

#include <cstddef>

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
    // A static text: the control it is the label of, which a screen reader calls by it; 0: it
    // labels none.
    int nIDLabelFor = 0;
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
constexpr UINT AFX_IDS_CHECK_COLUMN = 0xE008; // what a screen reader calls a list's check marks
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
// Takes the user's language and finds the translations of the resource table's text domain
// in it. On Linux the language is the locale's, from the environment (setlocale(LC_ALL, "")),
// and the catalogs are in the table's catalog folder; on Windows it is the user interface
// language, and the catalogs are built into the program. Under the C and POSIX locales, and
// in a language without a catalog, strings load as written. On Linux a locale the machine
// lacks gives C.UTF-8, with the language it names still chosen.
void AfxSetLocale();
// The translation of pszText in the text domain's catalog of the user's language, or pszText
// itself when there is none.
const char* AfxTranslate(const char* pszDomain, const char* pszText);
