// The files one process has loaded, with a chooser for any other process.
#pragma once

#include "framework/Dialog.h"
#include "platform/ComboBox.h"
#include "platform/ListCtrl.h"
#include "platform/Static.h"
#include "snapshot/ProcessTools.h"
#include "ui/resources/Resource.h"

class CLoadedFilesDialog : public CDialog {
public:
    explicit CLoadedFilesDialog(CWnd* pParent = nullptr);
    ~CLoadedFilesDialog() override;
    enum { IDD = IDD_LOADEDFILES_DIALOG };

    // A new snapshot of its own; the chooser is refilled and returns to the target process.
    void OnRefresh();
    // Lists the loaded files of the chosen process.
    void OnSelChangeProcess();
    // The privileged helper that read the processes has gone: the chosen process is read
    // again as the user may, and where that is no longer possible, the user is told.
    void OnHelperExited();
    void OnColumnClick(NMHDR* pNotify, LRESULT* pResult);
    // The About entry of its system menu; the rest as the framework handles them.
    void OnSysCommand(UINT nID, LPARAM lParam);
    // Copies every loaded file of the chosen process into a folder the user picks.
    void OnCopyTo();
    // 0 with the chosen folder in strFolder, -1 when the user cancels.
    StatusCode BrowseForFolder(CString& strFolder);

    CStatic m_staticCount;
    CComboBox m_comboProcess;
    CListCtrl m_listFiles;
    ProcessSnapshot m_snapshot;
    DWORD m_dwTargetProcessId = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
