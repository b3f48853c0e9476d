#include "ui/resources/Resources.h"

#include "ui/resources/Resource.h"

#include <iterator>

// Icon 128 as PNG images, generated into the build from icons/ (see CMakeLists.txt).
extern const IconImage g_kovalinIconImages[];
extern const std::size_t g_kovalinIconImageCount;

namespace {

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

const DialogItemTemplate kAboutItems[] = {
    {WC_STATIC, -1, "", IDR_MAINFRAME, 11, 17, 20, 20, kChild | SS_ICON},
    {WC_STATIC, -1, "Kovalin 1.0 版", 0, 40, 10, 119, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {WC_STATIC, -1, "自由软件，按原样提供。", 0, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDOK, "确定", 0, 178, 7, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {WC_STATIC, -1, "问题与建议请提交至项目的问题列表。", 0, 39, 40, 119, 8,
     kChild | SS_LEFT | WS_GROUP},
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

const DialogTemplate kDialogs[] = {
    {IDD_PROCESSLIST_DIALOG, 0, 0, 391, 281, "", kDialogStyle | WS_VISIBLE | WS_MINIMIZEBOX,
     WS_EX_APPWINDOW, "宋体", 9, kProcessListItems, std::size(kProcessListItems)},
    {IDD_LOADEDFILES_DIALOG, 0, 0, 321, 233, "查看进程加载文件", kDialogStyle, 0, "宋体", 9,
     kLoadedFilesItems, std::size(kLoadedFilesItems)},
    {IDD_ABOUTBOX, 0, 0, 235, 55, "关于 Kovalin", kDialogStyle, 0, "宋体", 9, kAboutItems,
     std::size(kAboutItems)},
};

// clang-format off
const StringResource kStrings[] = {
    {IDS_ABOUTBOX, "关于 Kovalin(&A)..."},
    {IDS_STALE_FILES, "已删除或替换的文件: %1!d!"},
    {IDS_STALE_FILE, "已删除或替换的文件"},
    {IDS_CLI_HELP,
     "用法: kovalin [--json] 命令\n"
     "不带参数时打开窗口; 带参数时只在终端回答, 不使用显示器。\n"
     "\n"
     "命令:\n"
     "  --list               列出所有进程: 进程ID、进程名、全路径\n"
     "  --loaded PID         列出进程 PID 加载的文件, 可执行文件在前\n"
     "  --who-loaded FILE    列出加载了文件 FILE 的所有进程 (磁盘上的同一文件, 链接已解析)\n"
     "  --stale              列出需要重新启动的进程及其已删除或替换的文件\n"
     "  --copy PID FOLDER    把进程 PID 加载的所有文件复制到文件夹 FOLDER\n"
     "  --help               显示本帮助\n"
     "  --version            显示版本\n"
     "\n"
     "选项:\n"
     "  --json               输出一个 JSON 文档, 而不是以制表符分隔的行\n"
     "\n"
     "以制表符分隔的输出中, 反斜杠、制表符、换行符和回车符写作 \\\\、\\t、\\n 和 \\r。\n"
     "退出状态: 0 成功; 1 进程或文件不存在, 或没有进程加载该文件; 2 用法错误;\n"
     "3 有文件未能复制; 4 无法读取进程或其加载的文件。\n"
     "详见 man kovalin。\n"},
    {IDS_CLI_USAGE, "%1 (运行 kovalin --help 查看用法)"},
    {IDS_CLI_UNKNOWN_OPTION, "未知的选项: %1"},
    {IDS_CLI_MISSING_ARGUMENT, "选项 %1 缺少参数"},
    {IDS_CLI_BAD_PID, "无效的进程ID: %1"},
    {IDS_CLI_NO_COMMAND, "没有给出命令"},
    {IDS_CLI_TWO_COMMANDS, "只能给出一个命令: %1 和 %2"},
    {IDS_CLI_NO_PROCESS, "没有进程ID为 %1 的进程"},
    {IDS_CLI_NO_FILE, "文件不存在: %1"},
    {IDS_CLI_NOT_LOADED, "没有找到加载文件%1的进程!"},
    {IDS_CLI_NOT_FOLDER, "不是已有的文件夹: %1"},
    {IDS_CLI_UNREADABLE, "无法读取进程 %1 加载的文件"},
    {IDS_CLI_NO_PROCESS_LIST, "无法读取进程列表"},
    {IDS_CLI_NOT_COPIED, "%1!d! 个文件未能复制"},
    {IDS_CLI_WRITE_FAILED, "无法写入标准输出"},
    {IDS_CLI_NO_WINDOWS, "无法加载窗口模块: %1"},
};
// clang-format on

const IconResource kIcons[] = {
    {IDR_MAINFRAME, g_kovalinIconImages, g_kovalinIconImageCount},
};

} // namespace

const ResourceTable g_kovalinResources = {
    kDialogs, std::size(kDialogs), kStrings, std::size(kStrings), kIcons, std::size(kIcons),
};
