#include "ui/ProcessListDialog.h"

#include "framework/FileDialog.h"
#include "framework/WinApp.h"
#include "platform/FileIdentity.h"
#include "platform/HelperWatch.h"
#include "platform/PrivilegedHelper.h"
#include "snapshot/ProcessTools.h"
#include "ui/AboutDialog.h"
#include "ui/CountLabel.h"
#include "ui/LoadedFilesDialog.h"
#include "ui/RowOrdering.h"
#include "ui/UnitText.h"

#include <cstdlib>
#include <map>
#include <utility>

// Without an application object there is no icon to load, and the handle stays null.
CProcessListDialog::CProcessListDialog(CWnd* pParent)
    : CDialog(IDD_PROCESSLIST_DIALOG, pParent),
      m_hIcon(AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : nullptr) {}

CProcessListDialog::~CProcessListDialog() {
    // A request still open is withdrawn: the desktop's password dialog goes with the window.
    StopAwaitingPrivilegedHelperStart();
    StopWatchingPrivilegedHelper();
    m_snapshot.Release();
}

void CProcessListDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STATIC_COUNT, m_staticCount);
    DDX_Control(pDX, IDC_LIST_ITEMS, m_listProcesses);
    DDX_Control(pDX, IDC_ALL_PROCESSES, m_buttonAllProcesses);
}

// clang-format off
BEGIN_MESSAGE_MAP(CProcessListDialog, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_REFRESH, OnRefresh)
    ON_NOTIFY(LVN_COLUMNCLICK, IDC_LIST_ITEMS, OnColumnClick)
    ON_BN_CLICKED(IDC_END_PROCESS, OnEndProcess)
    ON_BN_CLICKED(IDC_VIEW_LOADED_FILES, OnViewLoadedFiles)
    ON_BN_CLICKED(IDC_SEARCH_LOADED_FILE, OnSearchLoadedFile)
    ON_NOTIFY(NM_DBLCLK, IDC_LIST_ITEMS, OnDblclkListProcesses)
    ON_BN_CLICKED(IDC_ALL_PROCESSES, OnAllProcesses)
    ON_BN_CLICKED(IDC_HELPER_EXITED, OnHelperExited)
    ON_BN_CLICKED(IDC_HELPER_ANSWERED, OnHelperAnswered)
END_MESSAGE_MAP()
// clang-format on

BOOL CProcessListDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    AppendAboutEntry(*this);

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_listProcesses.SetExtendedStyle(m_listProcesses.GetExtendedStyle() | LVS_EX_GRIDLINES |
                                     LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    m_listProcesses.InsertColumn(0, AfxLoadString(IDS_COLUMN_PROCESS), LVCFMT_LEFT, 120);
    m_listProcesses.InsertColumn(1, AfxLoadString(IDS_COLUMN_PROCESS_ID), LVCFMT_LEFT, 50);
    m_listProcesses.InsertColumn(2, AfxLoadString(IDS_COLUMN_FULL_PATH), LVCFMT_LEFT, 380);
    m_listProcesses.SetBkColor(RGB(255, 255, 225));
    m_listProcesses.SetTextBkColor(RGB(255, 255, 225));
    m_toolTip.Create(this);

    OnRefresh();
    return TRUE;
}

void CProcessListDialog::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of a system command itself. They are masked off, so
    // IDM_ABOUTBOX must have them clear to match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDialog dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CProcessListDialog::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Centres the icon, rounding an odd gap up: a client width of 37 and an icon of 32 give
        // (37 - 32 + 1) / 2 = 3.
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

HCURSOR CProcessListDialog::OnQueryDragIcon() { return m_hIcon; }

void CProcessListDialog::OnRefresh() {
    m_snapshot.Release();
    if (auto takeFirstSnapshot = std::exchange(m_takeFirstSnapshot, nullptr)) {
        takeFirstSnapshot(m_snapshot);
    } else {
        CProcessTools tools;
        tools.BuildProcessList(m_snapshot);
    }
    FillProcessList();
    ShowAllProcessesButton();
}

// Reads the count of the snapshot just built, so it runs after the rebuild. With 12 unreadable
// processes and a way to read them, the button appears and its tip is formatted with 12.
void CProcessListDialog::ShowAllProcessesButton() {
    CProcessTools tools;
    // Shown only where pressing it can do something.
    if (m_snapshot.nUnreadable == 0 || tools.IsReadingEveryProcess() ||
        !tools.CanReadEveryProcess()) {
        m_buttonAllProcesses.ShowWindow(SW_HIDE);
        return;
    }
    CString strHidden;
    strHidden.FormatMessage(AfxLoadString(IDS_OTHER_USERS),
                            static_cast<int>(m_snapshot.nUnreadable));
    m_toolTip.AddTool(&m_buttonAllProcesses, strHidden);
    m_buttonAllProcesses.ShowWindow(SW_SHOW);
}

void CProcessListDialog::OnAllProcesses() {
    CProcessTools tools;
    const HelperStart started = tools.ReadEveryProcess();
    if (started != HelperStart::Asking) {
        ReadEveryProcessAnswered(started);
        return;
    }
    // The window keeps answering while the desktop asks for the password, but asks once: the
    // button waits for the answer, and the list has the keys (on a disabled button, Return
    // would go to the dialog and end it).
    m_buttonAllProcesses.EnableWindow(FALSE);
    m_listProcesses.SetFocus();
    AwaitPrivilegedHelperStart(this, IDC_HELPER_ANSWERED);
}

void CProcessListDialog::OnHelperAnswered() {
    CProcessTools tools;
    m_buttonAllProcesses.EnableWindow(TRUE);
    ReadEveryProcessAnswered(tools.FinishReadingEveryProcess());
}

void CProcessListDialog::ReadEveryProcessAnswered(HelperStart answer) {
    UINT nWhy = 0;
    switch (answer) {
    case HelperStart::Started:
        WatchPrivilegedHelper(this, IDC_HELPER_EXITED);
        OnRefresh();
        // The button has gone: the keys go to the list, not to a hidden button.
        m_listProcesses.SetFocus();
        return;
    case HelperStart::Restarted: // the elevated program's window takes this one's place
        EndDialog(IDCANCEL);
        return;
    case HelperStart::Asking:
    case HelperStart::Cancelled: // the user said no: nothing to tell them
        return;
    case HelperStart::NotAuthorised:
        nWhy = IDS_HELPER_NOT_AUTHORISED;
        break;
    case HelperStart::NoAgent:
        nWhy = IDS_HELPER_NO_AGENT;
        break;
    case HelperStart::NoPkexec:
        nWhy = IDS_HELPER_NO_PKEXEC;
        break;
    case HelperStart::Failed:
        nWhy = IDS_HELPER_FAILED;
        break;
    }
    AfxMessageBox(AfxLoadString(nWhy), MB_OK);
}

void CProcessListDialog::OnHelperExited() {
    OnRefresh();
    if (m_pLoadedFilesDialog)
        m_pLoadedFilesDialog->OnHelperExited();
}

void CProcessListDialog::FillProcessList() {
    m_listProcesses.SetRedraw(FALSE);
    m_listProcesses.DeleteAllItems();
    CProcessTools tools;
    int r = 0;
    for (DWORD i = 0; i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        if (record.strName.IsEmpty())
            continue;
        m_listProcesses.InsertItem(r, record.strName);
        CString strId;
        strId.Format("%d", static_cast<int>(record.dwProcessId));
        m_listProcesses.SetItemText(r, 1, strId);
        m_listProcesses.SetItemText(r, 2, record.strPath);
        m_listProcesses.SetItemData(r, static_cast<DWORD_PTR>(r));
        // A process that still runs a file deleted or replaced on disk needs a restart: of
        // the unit it runs in, where it runs in one.
        if (const DWORD nStale = tools.CountStaleFiles(record); nStale > 0) {
            CString strHint;
            ProcessUnit unit;
            if (tools.GetProcessUnit(record, unit))
                strHint.FormatMessage(AfxLoadString(IDS_STALE_FILES_IN_UNIT),
                                      static_cast<int>(nStale), UnitText(unit).GetString());
            else
                strHint.FormatMessage(AfxLoadString(IDS_STALE_FILES), static_cast<int>(nStale));
            m_listProcesses.SetItemHint(r, strHint);
        }
        ++r;
    }
    MarkVerifiedProcesses();
    m_listProcesses.SetRedraw(TRUE);
    ShowRowCount(m_staticCount, m_listProcesses);
}

void CProcessListDialog::MarkVerifiedProcesses() {
    CProcessTools tools;
    // By id; looked up for the rows only where some process is to be marked, which before a
    // first verification none is.
    std::map<DWORD, DWORD> suspect;
    const CString strSuspect = AfxLoadString(IDS_SUSPECT_FILES);
    const std::string_view suspectPrefix = strSuspect.View().substr(0, strSuspect.View().find('%'));
    for (DWORD i = 0; i < m_snapshot.nCount; ++i)
        if (const DWORD n = tools.CountSuspectFiles(m_snapshot.pRecords[i]); n > 0)
            suspect[m_snapshot.pRecords[i].dwProcessId] = n;
    for (int k = 0; !suspect.empty() && k < m_listProcesses.GetItemCount(); ++k) {
        const auto it =
            suspect.find(static_cast<DWORD>(std::atoi(m_listProcesses.GetItemText(k, 1))));
        if (it == suspect.end())
            continue;
        CString strHint;
        strHint.FormatMessage(AfxLoadString(IDS_SUSPECT_FILES), static_cast<int>(it->second));
        // After the restart hint, where the process has one, in place of what an earlier
        // verification said.
        const CString strOld = m_listProcesses.GetItemHint(k);
        std::string_view restart = strOld.View();
        restart = restart.substr(0, restart.find(suspectPrefix));
        if (restart.ends_with("; "))
            restart.remove_suffix(2);
        if (!restart.empty())
            strHint = CString(restart) + "; " + strHint;
        m_listProcesses.SetItemHint(k, strHint);
    }
}

void CProcessListDialog::OnColumnClick(NMHDR* /*pNotify*/, LRESULT* pResult) {
    // The clicked column is not consulted: every header sorts with the same comparison, which gets
    // the list itself as its parameter.
    m_listProcesses.SortItems(CompareRowNames, reinterpret_cast<DWORD_PTR>(&m_listProcesses));
    *pResult = 0;
}

void CProcessListDialog::OnDblclkListProcesses(NMHDR* /*pNotify*/, LRESULT* pResult) {
    *pResult = 0;
    OnViewLoadedFiles();
}

void CProcessListDialog::OnViewLoadedFiles() {
    CLoadedFilesDialog dlg;
    const int nItem = m_listProcesses.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0) {
        AfxMessageBox(AfxLoadString(IDS_SELECT_PROCESS_FIRST), MB_OK);
        return;
    }
    dlg.m_dwTargetProcessId = static_cast<DWORD>(std::atoi(m_listProcesses.GetItemText(nItem, 1)));
    m_pLoadedFilesDialog = &dlg;
    dlg.DoModal();
    m_pLoadedFilesDialog = nullptr;
    // What the dialog verified is marked at once, the rows left as they are.
    MarkVerifiedProcesses();
}

void CProcessListDialog::OnSearchLoadedFile() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_LONGNAMES,
                    AfxLoadString(IDS_MODULE_FILTER), nullptr);
    if (dlg.DoModal() == static_cast<int>(IDCANCEL))
        return;
    // The chosen file (its links resolved by the dialog) is the loaded file when both are one
    // file on disk: the same identity, whatever either path spells. A file since replaced at
    // that path is another file.
    CString strTarget = dlg.GetPathName();
    FILEIDENTITY file;
    // The identity is taken from the path as chosen, before lowercasing, which could name another
    // file where case matters. The lowercase text serves only the message below.
    const BOOL bExists = GetFileIdentity(strTarget, &file);
    strTarget.MakeLower();

    CProcessTools tools;
    // Searches the snapshot already held, without refreshing. A file whose identity cannot be read
    // skips the loop and is reported as not loaded.
    for (DWORD i = 0; bExists && i < m_snapshot.nCount; ++i) {
        const ProcessRecord& record = m_snapshot.pRecords[i];
        if (!tools.HasLoaded(record, file))
            continue;
        const DWORD p = record.dwProcessId;
        for (int k = 0; k < m_listProcesses.GetItemCount(); ++k) {
            const DWORD id = static_cast<DWORD>(std::atoi(m_listProcesses.GetItemText(k, 1)));
            // Checks the matching row and clears the others, so an earlier search leaves no marks.
            // The search ends at the first process that has the file.
            m_listProcesses.SetCheck(k, id == p);
        }
        return;
    }
    CString strMessage;
    strMessage.FormatMessage(AfxLoadString(IDS_NOT_LOADED), strTarget.GetString());
    AfxMessageBox(strMessage, MB_OK);
}

void CProcessListDialog::OnEndProcess() {
    const int nItem = m_listProcesses.GetNextItem(-1, LVNI_SELECTED);
    if (nItem < 0)
        return;
    // Serves both the question and the id: for "1234 - app.exe", atoi stops at the space and gives
    // 1234.
    const CString strProcess =
        m_listProcesses.GetItemText(nItem, 1) + " - " + m_listProcesses.GetItemText(nItem, 0);
    CString strQuestion;
    strQuestion.FormatMessage(AfxLoadString(IDS_CONFIRM_END_PROCESS), strProcess.GetString());
    if (AfxMessageBox(strQuestion, MB_YESNO | MB_DEFBUTTON2) == static_cast<int>(IDNO))
        return;
    // The row shows a process of the snapshot: only that one is ended, never a later process
    // that was given its id, nor one the snapshot does not know.
    const DWORD dwProcessId = static_cast<DWORD>(std::atoi(strProcess));
    if (const ProcessRecord* pRecord = m_snapshot.Find(dwProcessId)) {
        CProcessTools tools;
        tools.TerminateProcessById(dwProcessId, pRecord->ullStartTime);
    }
    // Runs whatever came of the attempt, so the list shows the processes as they now are.
    OnRefresh();
}
