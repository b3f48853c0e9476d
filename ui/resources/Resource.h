// Resource and control ids, shared by the resource tables, the dialogs and the command line.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_PROCESSLIST_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_LOADEDFILES_DIALOG 132

#define IDC_COMBO_PROCESS 1000
#define IDC_LIST_ITEMS 1001
#define IDC_STATIC_COUNT 1004
#define IDC_COPY_TO 1005
#define IDC_END_PROCESS 1006

// Commands of the dialogs' buttons (IDOK, 1, is "退出").
#define IDC_REFRESH 3
#define IDC_VIEW_LOADED_FILES 4
#define IDC_SEARCH_LOADED_FILE 5

// The About entry of the system menu.
#define IDM_ABOUTBOX 0x0010

// Strings beyond the dialogs: the restart hints of the lists, and the command line's help and
// messages.
#define IDS_STALE_FILES 200 // a process's tool tip: how many of its loaded files are stale
#define IDS_STALE_FILE 201  // a loaded file's tool tip
#define IDS_CLI_HELP 300
#define IDS_CLI_USAGE 301 // a usage error, with the way to the help
#define IDS_CLI_UNKNOWN_OPTION 302
#define IDS_CLI_MISSING_ARGUMENT 303
#define IDS_CLI_BAD_PID 304
#define IDS_CLI_NO_COMMAND 305
#define IDS_CLI_TWO_COMMANDS 306
#define IDS_CLI_NO_PROCESS 307
#define IDS_CLI_NO_FILE 308
#define IDS_CLI_NOT_LOADED 309
#define IDS_CLI_NOT_FOLDER 310
#define IDS_CLI_UNREADABLE 311
#define IDS_CLI_NO_PROCESS_LIST 312
#define IDS_CLI_NOT_COPIED 313
#define IDS_CLI_WRITE_FAILED 314
#define IDS_CLI_NO_WINDOWS 315
