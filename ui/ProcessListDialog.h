// The main window: one row per process of its snapshot (name, id, full path) and the commands
// on them.
#pragma once

#include "framework/Dialog.h"
#include "platform/ListCtrl.h"
#include "platform/Static.h"
#include "snapshot/ProcessSnapshot.h"
#include "ui/resources/Resource.h"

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

    CStatic m_staticCount;
    CListCtrl m_listProcesses;
    HICON m_hIcon;
    ProcessSnapshot m_snapshot;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
