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

// The main window's way to every process, for a user who may not read them all: its button
// (hidden until some process could not be read), the command the window gets when the
// privileged helper that reads them has gone, and the one it gets when the desktop has
// answered the request for it.
#define IDC_ALL_PROCESSES 1010
#define IDC_HELPER_EXITED 1011
#define IDC_HELPER_ANSWERED 1012

// The About entry of the system menu.
#define IDM_ABOUTBOX 0x0010

// Strings: every text the program shows is one (the framework's own texts, such as the
// message boxes' buttons, are in its table: AFX_IDS_*).

// The process list (template 102) and its commands. "退出", "刷新", "全路径" and the count
// serve the loaded-files dialog too.
#define IDS_EXIT 400
#define IDS_REFRESH 401
#define IDS_CURRENT_PROCESSES 402
#define IDS_COUNT_PLACEHOLDER 403 // the count label's text until its list is filled
#define IDS_END_PROCESS 404
#define IDS_VIEW_LOADED_FILES 405
#define IDS_SEARCH_LOADED_FILE 406
#define IDS_COLUMN_PROCESS 407
#define IDS_COLUMN_PROCESS_ID 408
#define IDS_COLUMN_FULL_PATH 409
#define IDS_ROW_COUNT 410 // the count label: "%1!d!个"
#define IDS_SELECT_PROCESS_FIRST 411
#define IDS_MODULE_FILTER 412 // the file-open dialog's filter
#define IDS_NOT_LOADED 413    // the search found no process; the command line's too
#define IDS_CONFIRM_END_PROCESS 414

// The loaded-files dialog (template 132) and its copy command.
#define IDS_LOADED_FILES_CAPTION 420
#define IDS_PROCESS_LABEL 421
#define IDS_FILE_TOTAL 422
#define IDS_COPY_TO 423
#define IDS_COLUMN_LOADED_FILE 424
#define IDS_SELECT_FOLDER 425 // the folder picker's title

// The About box (template 100).
#define IDS_ABOUT_CAPTION 430
#define IDS_ABOUT_VERSION 431
#define IDS_ABOUT_NOTICE 432
#define IDS_ABOUT_CONTACT 433

// What a screen reader calls the process list's window, which shows no title.
#define IDS_MAIN_WINDOW_NAME 240

// The restart hints of the lists.
#define IDS_STALE_FILES 200         // a process's tool tip: how many of its loaded files are stale
#define IDS_STALE_FILE 201          // a loaded file's tool tip
#define IDS_STALE_FILES_IN_UNIT 202 // a process's tool tip with the unit it runs in: %2
#define IDS_UNIT_SERVICE 203        // %1: the unit
#define IDS_UNIT_USER_SERVICE 204   // %1: the user, %2: the unit
#define IDS_UNIT_SESSION 205        // %1: the user, %2: the session's scope
#define IDS_UNIT_CONTAINER 206      // %1: the container's name or id

// What the lists say of code that is not what was installed.
#define IDS_DIFFERS_FROM_PACKAGE 207 // a loaded file's tool tip: %1 the package
#define IDS_IN_NO_PACKAGE 208        // a loaded file's tool tip: in a system folder
#define IDS_BAD_SIGNATURE 209        // a loaded file's tool tip (Windows)
#define IDS_SUSPECT_FILES 210        // a process's tool tip: %1!d! how many such files

// The command line's help and messages.
#define IDS_CLI_HELP 300
#define IDS_CLI_USAGE 301 // a usage error, with the way to the help
#define IDS_CLI_UNKNOWN_OPTION 302
#define IDS_CLI_MISSING_ARGUMENT 303
#define IDS_CLI_BAD_PID 304
#define IDS_CLI_NO_COMMAND 305
#define IDS_CLI_TWO_COMMANDS 306
#define IDS_CLI_NO_PROCESS 307
#define IDS_CLI_NO_FILE 308
#define IDS_CLI_NOT_FOLDER 310
#define IDS_CLI_UNREADABLE 311
#define IDS_CLI_NO_PROCESS_LIST 312
#define IDS_CLI_NOT_COPIED 313
#define IDS_CLI_WRITE_FAILED 314
#define IDS_CLI_NO_WINDOWS 315

// The command line's copy: why a file was skipped or not copied, and why the folder could not
// be used.
#define IDS_COPY_ALREADY_COPIED 320
#define IDS_COPY_IS_SOURCE 321
#define IDS_COPY_IS_LOADED_FILE 322
#define IDS_COPY_EXISTS 323
#define IDS_COPY_NOT_FOUND 324
#define IDS_COPY_NOT_FOLDER 325
#define IDS_COPY_NOT_LOADED_FILE 326
#define IDS_COPY_ACCESS_DENIED 327
#define IDS_COPY_NO_SPACE 328
#define IDS_COPY_READ_ONLY 329
#define IDS_COPY_FOLDER_IN_THE_WAY 330
#define IDS_COPY_FOLDER_GONE 331
#define IDS_COPY_NO_NAME 332
#define IDS_COPY_SYSTEM_ERROR 333 // %1: the system's name for the error (EIO)
#define IDS_CLI_FOLDER_DENIED 334
#define IDS_CLI_FOLDER_FAILED 335     // %1: the folder, %2: why
#define IDS_COPY_UNTRUSTED_LINK 336   // a link on the folder's path that is not followed
#define IDS_CLI_MISSING_ARGUMENTS 340 // an option that takes more than one
#define IDS_CLI_FILE_DENIED 341
#define IDS_CLI_FILE_UNREADABLE 342 // FILE cannot be looked up for another reason
#define IDS_CLI_NEED_PATH 343       // a bare name that is no file here
#define IDS_CLI_NEED_PATH_SUCH_AS 344
#define IDS_NO_DISPLAY 345 // the windows cannot open, and the environment names no display
#define IDS_NO_DISPLAY_NAMED 346
#define IDS_CLI_TWO_FORMATS 360      // %1, %2: the two options that choose a format
#define IDS_CLI_OPTION_TWICE 361     // %1: the option
#define IDS_CLI_METRICS_COMMANDS 362 // %1: the option that chose the format
#define IDS_CLI_OUTPUT_FAILED 363    // %1: the file given to --output, %2: why
#define IDS_CLI_LIST_CUT 364         // %1: the process id, %2: its name, %3!d!: files kept
#define IDS_CLI_UNITS_ONLY 365       // %1: the option (--units)

// What a user without privileges is told of the processes that could not be read.
#define IDS_ALL_PROCESSES 380      // the main window's button
#define IDS_OTHER_USERS 381        // its tool tip and accessible description: %1!d! how many
#define IDS_CLI_NOT_READ 382       // the command line's line on standard error: %1!d! how many
#define IDS_HELPER_NOT_BY_HAND 383 // kovalin-helper, started other than by the window
#define IDS_CLI_NOT_READ_ADMIN 384 // that line where an administrator reads them all
// Why pressing the button read no more (a dismissed password dialog says nothing).
#define IDS_HELPER_NOT_AUTHORISED 385 // polkit said no
#define IDS_HELPER_NO_AGENT 386       // nothing in the session can ask for the password
#define IDS_HELPER_NO_PKEXEC 387      // pkexec is not installed
#define IDS_HELPER_FAILED 388         // the helper did not start or did not answer
#define IDS_HELPER_GONE 389           // it has gone: %1!d! the process whose files it read
// The command line, asked for the files of a process the user may not read: %1 its id.
#define IDS_CLI_NOT_YOURS 390
#define IDS_CLI_NOT_YOURS_ADMIN 391 // where an administrator reads every process
