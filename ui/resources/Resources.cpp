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
    {WC_BUTTON, IDOK, IDS_EXIT, 0, 331, 257, 53, 17, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    // (A screen reader calls the list by the label before it; a count labels nothing.)
    {WC_LISTVIEW, IDC_LIST_ITEMS, IDS_CURRENT_PROCESSES, 0, 7, 21, 377, 228,
     kChild | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP},
    {WC_BUTTON, IDC_REFRESH, IDS_REFRESH, 0, 265, 257, 53, 17,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {WC_STATIC, -1, IDS_CURRENT_PROCESSES, 0, 7, 10, 39, 8, kChild | SS_LEFT | WS_GROUP,
     IDC_LIST_ITEMS},
    {WC_STATIC, IDC_STATIC_COUNT, IDS_COUNT_PLACEHOLDER, 0, 51, 10, 70, 8,
     kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDC_END_PROCESS, IDS_END_PROCESS, 0, 7, 257, 53, 17,
     kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {WC_BUTTON, IDC_VIEW_LOADED_FILES, IDS_VIEW_LOADED_FILES, 0, 75, 257, 70, 17,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {WC_BUTTON, IDC_SEARCH_LOADED_FILE, IDS_SEARCH_LOADED_FILE, 0, 157, 257, 72, 17,
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    // Hidden until some process could not be read (CProcessListDialog::OnRefresh). The free
    // space of the row of buttons is too narrow for its text: it takes the free space above
    // the list, at the right, across from the count.
    {WC_BUTTON, IDC_ALL_PROCESSES, IDS_ALL_PROCESSES, 0, 310, 4, 74, 15,
     WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON},
};

const DialogItemTemplate kLoadedFilesItems[] = {
    {WC_BUTTON, IDOK, IDS_EXIT, 0, 263, 209, 50, 17, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {WC_COMBOBOX, IDC_COMBO_PROCESS, 0, 0, 33, 11, 145, 178,
     kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {WC_STATIC, -1, IDS_PROCESS_LABEL, 0, 9, 13, 23, 8, kChild | SS_LEFT | WS_GROUP,
     IDC_COMBO_PROCESS},
    // (A screen reader calls the list by the label of its count: the files of the process.)
    {WC_LISTVIEW, IDC_LIST_ITEMS, IDS_FILE_TOTAL, 0, 9, 31, 305, 173,
     kChild | LVS_REPORT | WS_BORDER | WS_TABSTOP},
    {WC_BUTTON, IDC_REFRESH, IDS_REFRESH, 0, 183, 9, 50, 16,
     kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {WC_STATIC, -1, IDS_FILE_TOTAL, 0, 7, 210, 39, 8, kChild | SS_LEFT | WS_GROUP, IDC_LIST_ITEMS},
    {WC_STATIC, IDC_STATIC_COUNT, IDS_COUNT_PLACEHOLDER, 0, 49, 210, 70, 8,
     kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDC_COPY_TO, IDS_COPY_TO, 0, 201, 209, 50, 17, kChild | BS_PUSHBUTTON | WS_TABSTOP},
};

const DialogItemTemplate kAboutItems[] = {
    {WC_STATIC, -1, 0, IDR_MAINFRAME, 11, 17, 20, 20, kChild | SS_ICON},
    {WC_STATIC, -1, IDS_ABOUT_VERSION, 0, 40, 10, 119, 8,
     kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {WC_STATIC, -1, IDS_ABOUT_NOTICE, 0, 40, 25, 119, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_BUTTON, IDOK, AFX_IDS_OK, 0, 178, 7, 50, 14,
     kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {WC_STATIC, -1, IDS_ABOUT_CONTACT, 0, 39, 40, 119, 8, kChild | SS_LEFT | WS_GROUP},
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

const DialogTemplate kDialogs[] = {
    {IDD_PROCESSLIST_DIALOG, 0, 0, 391, 281, 0, kDialogStyle | WS_VISIBLE | WS_MINIMIZEBOX,
     WS_EX_APPWINDOW, "宋体", 9, kProcessListItems, std::size(kProcessListItems),
     IDS_MAIN_WINDOW_NAME},
    {IDD_LOADEDFILES_DIALOG, 0, 0, 321, 233, IDS_LOADED_FILES_CAPTION, kDialogStyle, 0, "宋体", 9,
     kLoadedFilesItems, std::size(kLoadedFilesItems), 0},
    {IDD_ABOUTBOX, 0, 0, 235, 55, IDS_ABOUT_CAPTION, kDialogStyle, 0, "宋体", 9, kAboutItems,
     std::size(kAboutItems), 0},
};

// Every text the program shows. N_ marks each for the catalogs (po/kovalin.pot); the texts
// written here are the catalogs' message ids and what a user sees without a translation.
// clang-format off
const StringResource kStrings[] = {
    // TRANSLATORS: buttons of both lists' dialogs.
    {IDS_EXIT, N_("退出")},
    {IDS_REFRESH, N_("刷新")},
    // TRANSLATORS: the label before the number of rows of the process list.
    {IDS_CURRENT_PROCESSES, N_("当前进程:")},
    // TRANSLATORS: the number of rows of a list, after "当前进程:" or "共有文件:"; %1!d! is the
    // number.
    {IDS_ROW_COUNT, N_("%1!d!个")},
    // TRANSLATORS: what the count label shows before its list is filled; it stays when the
    // chosen process has gone.
    {IDS_COUNT_PLACEHOLDER, N_("100个")},
    {IDS_END_PROCESS, N_("结束进程")},
    {IDS_VIEW_LOADED_FILES, N_("查看加载文件...")},
    {IDS_SEARCH_LOADED_FILE, N_("搜索加载文件...")},
    // TRANSLATORS: column headings of the process list; the identifier's column is narrow.
    {IDS_COLUMN_PROCESS, N_("进程")},
    {IDS_COLUMN_PROCESS_ID, N_("进程ID")},
    {IDS_COLUMN_FULL_PATH, N_("全路径")},
    {IDS_SELECT_PROCESS_FIRST, N_("请先选中要查看的进程!")},
    // TRANSLATORS: the file dialog's filters: label|patterns|label|patterns||. Translate the
    // labels only; the patterns in parentheses must stay as the patterns after them.
    {IDS_MODULE_FILTER, N_("模块文件 (*.DLL;*.OCX)|*.DLL;*.OCX|All Files (*.*)|*.*||")},
    // TRANSLATORS: %1 is the chosen file's path.
    {IDS_NOT_LOADED, N_("没有找到加载文件%1的进程!")},
    // TRANSLATORS: %1 is the process's id and name, "1234 - app".
    {IDS_CONFIRM_END_PROCESS, N_("确定要结束进程%1吗?")},

    {IDS_LOADED_FILES_CAPTION, N_("查看进程加载文件")},
    {IDS_PROCESS_LABEL, N_("进程:")},
    // TRANSLATORS: the label before the number of the process's loaded files.
    {IDS_FILE_TOTAL, N_("共有文件:")},
    {IDS_COPY_TO, N_("复制到...")},
    {IDS_COLUMN_LOADED_FILE, N_("加载的文件")},
    {IDS_SELECT_FOLDER, N_("选择目录")},

    {IDS_ABOUT_CAPTION, N_("关于 Kovalin")},
    // TRANSLATORS: the About entry of the window's menu; "&" marks the letter that chooses it.
    {IDS_ABOUTBOX, N_("关于 Kovalin(&A)...")},
    {IDS_ABOUT_VERSION, N_("Kovalin 1.0 版")},
    {IDS_ABOUT_NOTICE, N_("自由软件，按原样提供。")},
    {IDS_ABOUT_CONTACT, N_("问题与建议请提交至项目的问题列表。")},

    // TRANSLATORS: what a screen reader calls the main window, which shows no title: the
    // program's name.
    {IDS_MAIN_WINDOW_NAME, N_("Kovalin")},

    // TRANSLATORS: the tool tip of a process that runs deleted or replaced files, which it
    // needs a restart to leave; %1!d! is how many.
    {IDS_STALE_FILES, N_("已删除或替换的文件: %1!d!")},
    // TRANSLATORS: the tool tip of such a file in the loaded-files dialog.
    {IDS_STALE_FILE, N_("已删除或替换的文件")},
    // TRANSLATORS: the same tool tip with what to restart: %2 is one of the four texts below.
    {IDS_STALE_FILES_IN_UNIT, N_("已删除或替换的文件: %1!d!; %2")},
    // TRANSLATORS: the tool tip of a loaded file whose bytes are not those its package
    // installed; %1 is the package's name (libc6).
    {IDS_DIFFERS_FROM_PACKAGE, N_("与软件包 %1 不符")},
    // TRANSLATORS: the tool tip of a loaded file in a folder of the system that no package
    // installed.
    {IDS_IN_NO_PACKAGE, N_("不属于任何软件包")},
    // TRANSLATORS: the tool tip of a loaded module whose signature does not verify.
    {IDS_BAD_SIGNATURE, N_("签名无法验证")},
    // TRANSLATORS: the tool tip of a process that runs such files; %1!d! is how many.
    {IDS_SUSPECT_FILES, N_("未通过验证的加载文件: %1!d!")},
    // TRANSLATORS: a service of the system, such as nginx.service.
    {IDS_UNIT_SERVICE, N_("服务 %1")},
    // TRANSLATORS: a user's own service; %1 is the user's name (or id), %2 the service.
    {IDS_UNIT_USER_SERVICE, N_("用户 %1 的服务 %2")},
    // TRANSLATORS: a user's login session; %1 is the user, %2 the session's scope.
    {IDS_UNIT_SESSION, N_("用户 %1 的会话 %2")},
    // TRANSLATORS: a container; %1 is its name, or its id.
    {IDS_UNIT_CONTAINER, N_("容器 %1")},

    // TRANSLATORS: kovalin --help. Options, PID, FILE and FOLDER stay as they are.
    {IDS_CLI_HELP, N_("用法: kovalin [--json | --openmetrics] [--output FILE] 命令\n"
                   "不带参数时打开窗口; 带参数时只在终端回答, 不使用显示器。\n"
                   "\n"
                   "命令:\n"
                   "  --list               列出能读取的进程: 进程ID、进程名、全路径\n"
                   "  --loaded PID         列出进程 PID 加载的文件, 可执行文件在前\n"
                   "  --who-loaded FILE    列出加载了文件 FILE 的所有进程 (磁盘上的同一文件, 链接已解析)\n"
                   "  --stale              列出需要重新启动的进程及其已删除或替换的文件,\n"
                   "                       以及各进程所在的单元 (服务、用户的服务或会话、容器)\n"
                   "  --copy PID FOLDER    把进程 PID 加载的所有文件复制到文件夹 FOLDER\n"
                   "  --verify [PID]       核对每个进程 (或进程 PID) 加载的文件与安装它的软件包是否相符\n"
                   "  --help               显示本帮助\n"
                   "  --version            显示版本\n"
                   "\n"
                   "选项:\n"
                   "  --json               输出一个 JSON 文档, 而不是以制表符分隔的行\n"
                   "  --openmetrics        与 --list、--stale 或 --verify 一起: 输出 Prometheus 文本格式的计数,\n"
                   "                       供 node_exporter 的文本文件收集器读取\n"
                   "  --output FILE        把完整的回答写入文件 FILE (写好后一次替换), 而不是标准输出\n"
                   "  --units              与 --stale 一起: 每个要重新启动的单元一行, 附其进程\n"
                   "\n"
                   "以制表符分隔的输出中, 反斜杠、制表符、换行符和回车符写作 \\\\、\\t、\\n 和 \\r,\n"
                   "其他控制字符 (C0、DEL、C1, 及不属于 UTF-8 字符的字节 0x80 到 0x9F) 逐字节写作 \\xHH。\n"
                   "不以 root 身份运行时只能读取自己的进程, 其他进程的个数写在标准错误上。\n"
                   "退出状态: 0 成功; 1 进程或文件不存在, 或没有进程加载该文件; 2 用法错误;\n"
                   "3 有文件未能复制; 4 无法读取进程或其加载的文件, 或无权查看文件, 或无法写入输出;\n"
                   "5 (--verify) 有文件与其软件包不符, 或系统文件夹中有不属于任何软件包的文件。\n"
                   "详见 man kovalin。\n")},
    // TRANSLATORS: a usage error of the command line; %1 is what went wrong.
    {IDS_CLI_USAGE, N_("%1 (运行 kovalin --help 查看用法)")},
    // TRANSLATORS: the command line's messages; %1 and %2 are what the user typed.
    {IDS_CLI_UNKNOWN_OPTION, N_("未知的选项: %1")},
    // TRANSLATORS: %1 is the option, %2 (and %3 below) what follows it, as the help names it
    // ("PID FOLDER"); %2!d! below is how many.
    {IDS_CLI_MISSING_ARGUMENT, N_("选项 %1 需要一个参数: %2")},
    {IDS_CLI_MISSING_ARGUMENTS, N_("选项 %1 需要 %2!d! 个参数: %3")},
    {IDS_CLI_BAD_PID, N_("无效的进程ID: %1")},
    {IDS_CLI_NO_COMMAND, N_("没有给出命令")},
    {IDS_CLI_TWO_COMMANDS, N_("只能给出一个命令: %1 和 %2")},
    {IDS_CLI_NO_PROCESS, N_("没有进程ID为 %1 的进程")},
    {IDS_CLI_NO_FILE, N_("文件不存在: %1")},
    {IDS_CLI_FILE_DENIED, N_("无权查看文件: %1")},
    {IDS_CLI_FILE_UNREADABLE, N_("无法查看文件: %1")},
    // TRANSLATORS: FILE was a bare name such as libc.so.6, and the current folder has no file
    // of that name; %2 is the path of a loaded file of that name.
    {IDS_CLI_NEED_PATH, N_("当前文件夹中没有文件 %1: 请给出文件的路径")},
    {IDS_CLI_NEED_PATH_SUCH_AS, N_("当前文件夹中没有文件 %1: 请给出文件的路径, 例如 %2")},
    {IDS_CLI_NOT_FOLDER, N_("不是已有的文件夹: %1")},
    {IDS_CLI_UNREADABLE, N_("无法读取进程 %1 加载的文件")},
    {IDS_CLI_NO_PROCESS_LIST, N_("无法读取进程列表")},
    // TRANSLATORS: %1!d! is how many files were not copied.
    {IDS_CLI_NOT_COPIED, N_("%1!d! 个文件未能复制")},
    {IDS_CLI_WRITE_FAILED, N_("无法写入标准输出")},
    // TRANSLATORS: %1 and %2 are two options that each choose an output format.
    {IDS_CLI_TWO_FORMATS, N_("%1 和 %2 不能同时使用: 只能选一种输出格式")},
    {IDS_CLI_OPTION_TWICE, N_("选项 %1 只能给出一次")},
    // TRANSLATORS: %1 is the option (--openmetrics).
    {IDS_CLI_METRICS_COMMANDS, N_("%1 只能与 --list、--stale 或不带 PID 的 --verify 一起使用")},
    // TRANSLATORS: %1 is the option (--units).
    {IDS_CLI_UNITS_ONLY, N_("%1 只能与 --stale 一起使用, 输出为制表符分隔的行或 JSON")},
    // TRANSLATORS: %1 is the file given to --output; %2 says why it cannot be written.
    {IDS_CLI_OUTPUT_FAILED, N_("无法写入文件 %1: %2")},
    // TRANSLATORS: %1 is the loader's reason, as the system gives it.
    {IDS_CLI_NO_WINDOWS, N_("无法加载窗口模块: %1")},
    // TRANSLATORS: why --copy skipped a file, or did not copy it: the last field of its line.
    {IDS_COPY_ALREADY_COPIED, N_("本次复制已写入同名的文件")},
    {IDS_COPY_IS_SOURCE, N_("目标就是源文件本身")},
    {IDS_COPY_IS_LOADED_FILE, N_("目标是该进程加载的另一个文件")},
    {IDS_COPY_EXISTS, N_("已有同名的文件")},
    {IDS_COPY_NOT_FOUND, N_("文件不存在")},
    {IDS_COPY_NOT_FOLDER, N_("不是文件夹")},
    {IDS_COPY_NOT_LOADED_FILE, N_("已不是进程加载的那个文件")},
    {IDS_COPY_ACCESS_DENIED, N_("权限不够")},
    {IDS_COPY_NO_SPACE, N_("空间不足")},
    {IDS_COPY_READ_ONLY, N_("只读文件系统")},
    {IDS_COPY_FOLDER_IN_THE_WAY, N_("已有同名的文件夹")},
    {IDS_COPY_FOLDER_GONE, N_("文件夹已被删除")},
    {IDS_COPY_NO_NAME, N_("文件没有名称")},
    // TRANSLATORS: %1 is the system's name for the error, such as EIO.
    {IDS_COPY_SYSTEM_ERROR, N_("系统错误 %1")},
    // TRANSLATORS: why the folder of --output FILE, or of --copy, was not used.
    {IDS_COPY_UNTRUSTED_LINK, N_("路径中的链接位于其他用户可以更改的文件夹中, 不予跟随")},
    // TRANSLATORS: %1 is the folder given to --copy; %2 says why it cannot be used.
    {IDS_CLI_FOLDER_DENIED, N_("无权进入文件夹: %1")},
    {IDS_CLI_FOLDER_FAILED, N_("无法使用文件夹 %1: %2")},
    // TRANSLATORS: kovalin started without arguments where no display can be opened (over
    // SSH, a wrong DISPLAY); %1 names the displays tried ("DISPLAY=:0").
    {IDS_NO_DISPLAY_NAMED, N_("无法打开显示 %1, 无法打开窗口。"
                              "命令行不需要显示: 运行 kovalin --help 查看用法")},
    // TRANSLATORS: the button of the main window that asks for the right to read every
    // process (the desktop asks for a password); shown only to a user who may not read some.
    {IDS_ALL_PROCESSES, N_("全部进程...")},
    // TRANSLATORS: the tool tip of that button; %1!d! is how many processes the list lacks.
    {IDS_OTHER_USERS, N_("另有 %1!d! 个进程属于其他用户")},
    // TRANSLATORS: the button was pressed and the system refused: three wrong passwords, or
    // the user is not in a local, active session (logged in at this computer).
    {IDS_HELPER_NOT_AUTHORISED, N_("未获授权读取全部进程。需要在本机当前的会话中输入管理员的密码。")},
    // TRANSLATORS: the button was pressed, and no program of the desktop session can ask for
    // the password (a polkit authentication agent).
    {IDS_HELPER_NO_AGENT, N_("无法询问密码: 没有运行身份验证代理。桌面环境通常会启动一个; "
                             "也可以安装并启动 polkit-gnome 或 lxpolkit 等软件包提供的代理。")},
    // TRANSLATORS: the button was pressed where pkexec is missing; "pkexec" is the program's
    // and the package's name.
    {IDS_HELPER_NO_PKEXEC, N_("无法读取全部进程: 没有安装 pkexec。请安装 pkexec 软件包。")},
    // TRANSLATORS: the button was pressed, and the program that reads every process (the
    // helper on Linux, the program itself elevated on Windows) did not start or did not answer.
    {IDS_HELPER_FAILED, N_("无法启动读取全部进程的程序。")},
    // TRANSLATORS: the loaded-files dialog showed a process through the helper, which has
    // ended (a crash, an administrator); %1!d! is the process id. 全部进程... is the main
    // window's button.
    {IDS_HELPER_GONE, N_("读取全部进程的助手程序已结束, 无法再读取进程 %1!d! 加载的文件。"
                         "可以在主窗口中按 全部进程... 再次请求。")},
    // TRANSLATORS: --loaded or --copy of another user's process, run by a user who may not
    // read it; %1 is its id. 全部进程... is the window's button that asks for the right.
    {IDS_CLI_NOT_YOURS, N_("无法读取进程 %1 加载的文件: 它属于其他用户, 没有权限读取。"
                           "以 root 身份运行, 或在窗口中按 全部进程..., 可以读取")},
    // TRANSLATORS: the same on Windows, where an administrator reads every process.
    {IDS_CLI_NOT_YOURS_ADMIN, N_("无法读取进程 %1 加载的文件: 它属于其他用户, 没有权限读取。"
                                 "以管理员身份运行可以读取")},
    // TRANSLATORS: the command line, run by a user who may not read every process; %1!d! is
    // how many it could not read.
    {IDS_CLI_NOT_READ, N_("%1!d! 个进程无法读取; 以 root 身份运行可包括它们")},
    // TRANSLATORS: the same on Windows, where an administrator reads every process.
    {IDS_CLI_NOT_READ_ADMIN, N_("%1!d! 个进程无法读取; 以管理员身份运行可包括它们")},
    // TRANSLATORS: a process maps more files than Kovalin keeps for one (a process may be
    // made to, to slow a reader down); %1 is its id, %2 its name, %3!d! how many are listed.
    {IDS_CLI_LIST_CUT, N_("进程 %1 (%2) 加载的文件太多, 只列出了前 %3!d! 个")},
    // TRANSLATORS: kovalin-helper run by hand, not by the window through pkexec.
    {IDS_HELPER_NOT_BY_HAND, N_("本程序只由 Kovalin 的窗口通过 pkexec 启动, 不能直接运行")},
    {IDS_NO_DISPLAY, N_("没有可打开的显示 (DISPLAY 和 WAYLAND_DISPLAY 都没有设置), 无法打开窗口。"
                        "命令行不需要显示: 运行 kovalin --help 查看用法")},
};
// clang-format on

const IconResource kIcons[] = {
    {IDR_MAINFRAME, g_kovalinIconImages, g_kovalinIconImageCount},
};

} // namespace

#ifndef KOVALIN_TEXT_DOMAIN
#error "the build names the text domain and where its catalogs are"
#endif

const ResourceTable g_kovalinResources = {
    kDialogs,
    std::size(kDialogs),
    kStrings,
    std::size(kStrings),
    kIcons,
    std::size(kIcons),
    KOVALIN_TEXT_DOMAIN,
    KOVALIN_CATALOG_PATH,
};
