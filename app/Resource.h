// Resource and control ids, shared by the resource tables and the dialogs.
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
