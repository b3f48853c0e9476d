#include "ui/LoadedFilesDialog.h"

#include "framework/ShellDialogs.h"
#include "framework/WinApp.h"
#include "ui/AboutDialog.h"
#include "ui/CountLabel.h"
#include "ui/RowOrdering.h"
#include "ui/VerdictText.h"

#include <utility>
#include <vector>

CLoadedFilesDialog::CLoadedFilesDialog(CWnd* pParent) : CDialog(IDD_LOADEDFILES_DIALOG, pParent) {}

CLoadedFilesDialog::~CLoadedFilesDialog() { m_snapshot.Release(); }

void CLoadedFilesDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STATIC_COUNT, m_staticCount);
    DDX_Control(pDX, IDC_COMBO_PROCESS, m_comboProcess);
    DDX_Control(pDX, IDC_LIST_ITEMS, m_listFiles);
}

// clang-format off
BEGIN_MESSAGE_MAP(CLoadedFilesDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_BN_CLICKED(IDC_COPY_TO, OnCopyTo)
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
    ON_CBN_SELCHANGE(IDC_COMBO_PROCESS, OnSelChangeProcess)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ITEMS, OnColumnClick)
END_MESSAGE_MAP()
// clang-format on

BOOL CLoadedFilesDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The About box is reached from either window's system menu: while this dialog is open,
    // the process list's cannot be opened.
    AppendAboutEntry(*this);
    m_listFiles.SetExtendedStyle(m_listFiles.GetExtendedStyle() | LVS_EX_GRIDLINES |
                                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    m_listFiles.InsertColumn(0, AfxLoadString(IDS_COLUMN_LOADED_FILE), LVCFMT_LEFT, 120);
    m_listFiles.InsertColumn(1, AfxLoadString(IDS_COLUMN_FULL_PATH), LVCFMT_LEFT, 310);
    OnRefresh();
    return TRUE;
}

void CLoadedFilesDialog::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDialog dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CLoadedFilesDialog::OnRefresh() {
    m_snapshot.Release();
    CProcessTools tools;
    // Nothing is ended from here: the start times that ending checks are not read.
    tools.BuildProcessList(m_snapshot, FALSE);

    m_comboProcess.ResetContent();
    int p = 0;
    int nSelect = -1;
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        if (record.strName.IsEmpty())
            continue;
        CString strEntry;
        strEntry.Format("%d", static_cast<int>(record.dwProcessId));
        strEntry += " - ";
        strEntry += record.strName;
        m_comboProcess.InsertString(p, strEntry);
        m_comboProcess.SetItemData(p, i);
        if (record.dwProcessId == m_dwTargetProcessId)
            nSelect = p;
        ++p;
    }
    if (nSelect >= 0)
        m_comboProcess.SetCurSel(nSelect);
    OnSelChangeProcess(); // selecting by program sends no notification
}

void CLoadedFilesDialog::OnSelChangeProcess() {
    const int nSel = m_comboProcess.GetCurSel();
    const DWORD i =
        nSel < 0 ? m_snapshot.nCount : static_cast<DWORD>(m_comboProcess.GetItemData(nSel));
    m_listFiles.DeleteAllItems();
    // Without a chosen process (the target has exited) the list stays empty, and the label
    // says so rather than showing the files of a process that is no longer chosen.
    if (i < m_snapshot.nCount) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        CProcessTools tools;
        for (DWORD j = 0; j < record.nModuleCount; ++j) {
            const int row = static_cast<int>(j);
            m_listFiles.InsertItem(row, record.pModules[j].strFileName);
            m_listFiles.SetItemText(row, 1, record.pModules[j].strPath);
            m_listFiles.SetItemData(row, j);
            // Marked the way the process list marks the process that loaded it.
            if (tools.IsStaleFile(record, j))
                m_listFiles.SetItemHint(row, AfxLoadString(IDS_STALE_FILE));
        }
        // Verified now that it is shown, never before: the first time in a run this reads the
        // record of what was installed, and each file's bytes once. Marked as stale files are.
        std::vector<FILEVERDICT> verdicts;
        tools.VerifyModuleFiles(record, verdicts);
        for (DWORD j = 0; j < record.nModuleCount; ++j) {
            if (const CString strHint = VerdictHint(verdicts[j]); !strHint.IsEmpty())
                m_listFiles.SetItemHint(static_cast<int>(j), strHint);
        }
    }
    ShowRowCount(m_staticCount, m_listFiles);
}

void CLoadedFilesDialog::OnHelperExited() {
    const int nSel = m_comboProcess.GetCurSel();
    const DWORD i =
        nSel < 0 ? m_snapshot.nCount : static_cast<DWORD>(m_comboProcess.GetItemData(nSel));
    const DWORD dwShown = i < m_snapshot.nCount ? m_snapshot.pRecords[i].dwProcessId : 0;
    // Back to the process shown, not to the one the dialog was opened for.
    const DWORD dwTarget = std::exchange(m_dwTargetProcessId, dwShown);
    OnRefresh();
    m_dwTargetProcessId = dwTarget;
    CProcessTools tools;
    if (dwShown == 0 || m_comboProcess.GetCurSel() >= 0 || !tools.IsProcessRunning(dwShown))
        return;
    CString strMessage;
    strMessage.FormatMessage(AfxLoadString(IDS_HELPER_GONE), static_cast<int>(dwShown));
    AfxMessageBox(strMessage, MB_OK);
}

void CLoadedFilesDialog::OnColumnClick(NMHDR* /*pNotify*/, LRESULT* pResult) {
    m_listFiles.SortItems(CompareRowNames, reinterpret_cast<DWORD_PTR>(&m_listFiles));
    *pResult = 0;
}

StatusCode CLoadedFilesDialog::BrowseForFolder(CString& strFolder) {
    CString strChosen;
    if (!ShellBrowseForFolder(this, AfxLoadString(IDS_SELECT_FOLDER), strChosen))
        return -1;
    strFolder = strChosen;
    return 0;
}

void CLoadedFilesDialog::OnCopyTo() {
    CString strFolder;
    if (BrowseForFolder(strFolder) < 0)
        return;
    // An empty folder text would name files at the root of the file system.
    if (strFolder.IsEmpty())
        return;
    const int nSel = m_comboProcess.GetCurSel();
    if (nSel < 0)
        return;
    const DWORD i = static_cast<DWORD>(m_comboProcess.GetItemData(nSel));
    if (i >= m_snapshot.nCount)
        return;
    const ProcessRecord& record = m_snapshot.pRecords[i];
    // Opened once: every file goes into this folder, whatever its path names meanwhile.
    CCopyFolder folder;
    if (!folder.Open(strFolder))
        return;
    CProcessTools tools;
    for (DWORD j = 0; j < record.nModuleCount; ++j) {
        // A file that cannot be copied, or a second one of a name already copied, is
        // skipped; the rest still are.
        tools.CopyModuleFile(folder, record, j);
    }
}
