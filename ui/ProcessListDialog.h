// The main window: one row per process of its snapshot (name, id, full path) and the commands
// on them.
#pragma once

#include "framework/Dialog.h"
#include "platform/ListCtrl.h"
#include "platform/Static.h"
#include "snapshot/ProcessSnapshot.h"
#include "ui/resources/Resource.h"

#include <functional>

enum class HelperStart;
class CLoadedFilesDialog;

class CProcessListDialog : public CDialog {
public:
    explicit CProcessListDialog(CWnd* pParent = nullptr);
    ~CProcessListDialog() override;
    enum { IDD = IDD_PROCESSLIST_DIALOG };

    // Takes a new snapshot and refills the list.
    void OnRefresh();
    // Rebuilds the rows from the current snapshot: snapshot order, no checks, no selection.
    void FillProcessList();

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnColumnClick(NMHDR* pNotify, LRESULT* pResult);
    void OnEndProcess();
    void OnViewLoadedFiles();
    void OnSearchLoadedFile();
    void OnDblclkListProcesses(NMHDR* pNotify, LRESULT* pResult);
    // For a user who may not read every process: asks to read them all; the desktop's answer
    // comes later, as OnHelperAnswered.
    void OnAllProcesses();
    void OnHelperAnswered();
    // The privileged helper that read them has gone: back to what the user may read.
    void OnHelperExited();

    CStatic m_staticCount;
    CListCtrl m_listProcesses;
    CWnd m_buttonAllProcesses; // shown while processes are hidden from the user
    CToolTipCtrl m_toolTip;
    HICON m_hIcon;
    ProcessSnapshot m_snapshot;
    // Set by the program when it began the first snapshot before the window: gives it, for
    // the first refresh to show instead of taking one of its own.
    std::function<void(ProcessSnapshot&)> m_takeFirstSnapshot;
    // The loaded-files dialog while it is open, told when the privileged helper has gone.
    CLoadedFilesDialog* m_pLoadedFilesDialog = nullptr;

protected:
    // Marks the rows of processes that run code this run has verified and found suspect
    // (CProcessTools::CountSuspectFiles): it reads nothing, so a refresh never waits for it.
    void MarkVerifiedProcesses();
    // Shows the button to every process while the snapshot lacks some, with how many.
    void ShowAllProcessesButton();
    // Reads every process from now on, or says why not (a dismissed dialog says nothing).
    void ReadEveryProcessAnswered(HelperStart answer);
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
