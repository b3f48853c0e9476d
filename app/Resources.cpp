/*
 * Describes the program's dialogs, menu string, icon and version as constant data, laid out like
 * Win32 resources. Each dialog's controls form one array, and a row of kDialogs joins that array
 * to the dialog's id, size, caption, style and font. The tables stay private to this file and are
 * reached through g_kovalinResources, which pairs each with its length. Ids from app/Resource.h
 * tie the rows to the code that looks them up.
 */
#include "app/Resources.h"

#include "app/Resource.h"

#include <iterator>

// Icon 128 as PNG images, generated into the build from app/icons/ (see CMakeLists.txt).
extern const IconImage g_kovalinIconImages[];
// Defined in another source file, so kIcons may copy it only at start-up. The definition must be a
// constant expression, or the copy could read zero.
extern const std::size_t g_kovalinIconImageCount;

namespace {

// Without WS_VISIBLE a control would be created hidden, so every row of the item tables starts
// from this.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The process list, the main window. It has no caption text.
const DialogItemTemplate kProcessListItems[] = {
    {WC_BUTTON, IDOK, "退出", 0, 331, 257, 53, 17, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {WC_LISTVIEW, IDC_LIST_ITEMS, "List1", 0, 7, 21, 377, 228,
     kChild | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
    {WC_BUTTON, IDC_REFRESH, "刷新", 0, 265, 257, 53, 17, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {WC_STATIC, -1, "当前进程:", 0, 7, 10, 39, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_STATIC, IDC_STATIC_COUNT, "100个", 0, 51, 10, 70, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDC_END_PROCESS, "结束进程", 0, 7, 257, 53, 17,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {WC_BUTTON, IDC_VIEW_LOADED_FILES, "查看加载文件...", 0, 75, 257, 70, 17,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {WC_BUTTON, IDC_SEARCH_LOADED_FILE, "搜索加载文件...", 0, 157, 257, 72, 17,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
};

// Ids such as IDC_LIST_ITEMS and IDC_REFRESH recur from the process list, so an id is unique only
// within its dialog. CBS_SORT orders the chooser by text, so an entry's index need not be its
// insertion order. This list lacks LVS_SINGLESEL, so several files can be selected at once.
const DialogItemTemplate kLoadedFilesItems[] = {
    {WC_BUTTON, IDOK, "退出", 0, 263, 209, 50, 17, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {WC_COMBOBOX, IDC_COMBO_PROCESS, "", 0, 33, 11, 145, 178,
     kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {WC_STATIC, -1, "进程:", 0, 9, 13, 23, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_LISTVIEW, IDC_LIST_ITEMS, "List1", 0, 9, 31, 305, 173,
     kChild | LVS_REPORT | WS_BORDER | WS_TABSTOP},
    {WC_BUTTON, IDC_REFRESH, "刷新", 0, 183, 9, 50, 16, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {WC_STATIC, -1, "共有文件:", 0, 7, 210, 39, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_STATIC, IDC_STATIC_COUNT, "100个", 0, 49, 210, 70, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDC_COPY_TO, "复制到...", 0, 201, 209, 50, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP},
};

// The icon row has no text; its fourth field names the icon by id, which must have an entry in
// kIcons. The other rows leave that field 0.
const DialogItemTemplate kAboutItems[] = {
    {WC_STATIC, -1, "", IDR_MAINFRAME, 11, 17, 20, 20, kChild | SS_ICON},
    {WC_STATIC, -1, "Kovalin 1.0 版", 0, 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {WC_STATIC, -1, "自由软件，按原样提供。", 0, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDOK, "确定", 0, 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {WC_STATIC, -1, "问题与建议请提交至项目的问题列表。", 0, 39, 40, 119, 8,
     kChild | SS_LEFT | WS_GROUP},
};

// DS_SETFONT announces that the template names a font, so each row of kDialogs must give a face
// and a size.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Item counts come from std::size, so adding a control means adding one row only. Positions must
// fit the dialog's size: the loaded-files list starts at 9 and is 305 wide, ending at 314 of 321.
const DialogTemplate kDialogs[] = {
    {IDD_PROCESSLIST_DIALOG, 0, 0, 391, 281, "", kDialogStyle | WS_VISIBLE | WS_MINIMIZEBOX,
     WS_EX_APPWINDOW, "宋体", 9, kProcessListItems, std::size(kProcessListItems)},
    {IDD_LOADEDFILES_DIALOG, 0, 0, 321, 233, "查看进程加载文件", kDialogStyle, 0, "宋体", 9,
     kLoadedFilesItems, std::size(kLoadedFilesItems)},
    {IDD_ABOUTBOX, 0, 0, 235, 55, "关于 Kovalin", kDialogStyle, 0, "宋体", 9, kAboutItems,
     std::size(kAboutItems)},
};

// The ampersand marks A as the entry's access key.
const StringResource kStrings[] = {
    {IDS_ABOUTBOX, "关于 Kovalin(&A)..."},
};

const IconResource kIcons[] = {
    {IDR_MAINFRAME, g_kovalinIconImages, g_kovalinIconImageCount},
};

} // namespace

// Each pointer must be followed by the length of the same table, in this order.
const ResourceTable g_kovalinResources = {
    kDialogs, std::size(kDialogs), kStrings, std::size(kStrings), kIcons, std::size(kIcons),
};

// The version stands here as numbers and as two strings, and in the About dialog's text; change
// them together.
const VersionInfo g_kovalinVersion = {
    1,
    0,
    0,
    1,
    "1, 0, 0, 1",
    "1, 0, 0, 1",
    "Kovalin Microsoft 基础类应用程序",
    "Kovalin",
    "Kovalin.EXE",
    "Kovalin 应用程序",
    "自由软件，按原样提供。",
    0x0804,
    1200,
};
