/*
 * Drives another process's windows with messages, and lends that process memory for the messages
 * whose argument is a pointer. The search functions turn a process id into window handles by
 * polling, and the text and click helpers act on those handles. RemoteList places each structure
 * at the start of its RemoteMemory page, sends a message with the page's address, and reads the
 * answer back; every call reuses the same page, so calls on one list must not overlap. RunToEnd
 * stands apart: it starts a program and collects its output.
 */
#include "tests/win32/e2e/RemoteWindows.h"

#include "framework/win32/Utf16.h"

#include <chrono>
#include <stdexcept>
#include <thread>

// The process is opened with just the rights that allocating, reading and writing its memory need.
// If either step yields nothing the constructor throws, so an object that exists always has its
// page.
RemoteMemory::RemoteMemory(DWORD dwProcessId)
    : m_hProcess(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                             dwProcessId)),
      m_pPage(m_hProcess ? VirtualAllocEx(m_hProcess, nullptr, 65536, MEM_COMMIT | MEM_RESERVE,
                                          PAGE_READWRITE)
                         : nullptr) {
    if (!m_pPage)
        throw std::runtime_error("no memory in the program's process");
}

RemoteMemory::~RemoteMemory() {
    // Releasing a whole region takes a size of 0, and it needs the process handle, which is
    // therefore closed last.
    VirtualFreeEx(m_hProcess, m_pPage, 0, MEM_RELEASE);
    CloseHandle(m_hProcess);
}

void* RemoteMemory::Write(std::size_t offset, const void* data, std::size_t size) {
    WriteProcessMemory(m_hProcess, At(offset), data, size, nullptr);
    // This address is meaningful in the other process only; here it serves as a message argument
    // and is not to be dereferenced.
    return At(offset);
}

void RemoteMemory::Read(std::size_t offset, void* data, std::size_t size) const {
    ReadProcessMemory(m_hProcess, At(offset), data, size, nullptr);
}

namespace {
struct Search {
    DWORD dwProcessId;
    std::vector<HWND> found;
};
BOOL CALLBACK Collect(HWND hWnd, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD id = 0;
    GetWindowThreadProcessId(hWnd, &id);
    if (id == search->dwProcessId && IsWindowVisible(hWnd) && ClassOf(hWnd) == "#32770")
        search->found.push_back(hWnd);
    // TRUE keeps the enumeration going, so the search gathers each matching window and not just
    // the first.
    return TRUE;
}
} // namespace

std::vector<HWND> DialogsOf(DWORD dwProcessId) {
    Search search{dwProcessId, {}};
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitFor(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The predicate runs before the deadline is looked at, so it is tried at least once, and a
    // slow predicate can outlast the limit.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

HWND WaitForDialog(DWORD dwProcessId, HWND hOwner) {
    HWND hFound = nullptr;
    WaitFor([&] {
        // With several matching dialogs, the last one enumerated is returned.
        for (HWND hWnd : DialogsOf(dwProcessId))
            if (GetWindow(hWnd, GW_OWNER) == hOwner)
                hFound = hWnd;
        return hFound != nullptr;
    });
    return hFound;
}

HWND FindChild(HWND hParent, const wchar_t* lpszClass) {
    struct Find {
        const wchar_t* cls;
        HWND found;
    } find{lpszClass, nullptr};
    // EnumChildWindows descends into grandchildren by itself. The lambda captures nothing, as a C
    // callback must, so the class and the result travel through the LPARAM.
    EnumChildWindows(
        hParent,
        [](HWND hWnd, LPARAM lParam) {
            auto* f = reinterpret_cast<Find*>(lParam);
            wchar_t name[64] = {};
            GetClassNameW(hWnd, name, 64);
            // The comparison ignores case, as window class names do.
            if (lstrcmpiW(name, f->cls) != 0)
                return TRUE;
            f->found = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

bool WaitForExit(DWORD dwProcessId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, dwProcessId);
    // An id that cannot be opened counts as a process already ended.
    if (!process)
        return true;
    const bool bEnded = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return bEnded;
}

std::string TextOf(HWND hWnd) {
    const auto length = SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0);
    // One more for the terminator, which WM_GETTEXT counts in the buffer size but not in its
    // result: "OK" gives length 2, a buffer of 3 and a final size of 2.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto n =
        SendMessageW(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return std::string(AfxNarrow(text).View());
}

std::string ClassOf(HWND hWnd) {
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    return std::string(AfxNarrow(name).View());
}

void Click(HWND hDialog, int nID) { PostMessageW(GetDlgItem(hDialog, nID), BM_CLICK, 0, 0); }

int RemoteList::Count() const {
    return static_cast<int>(SendMessageW(m_hList, LVM_GETITEMCOUNT, 0, 0));
}

std::string RemoteList::Text(int row, int column) {
    // The item and its text buffer in the program's memory, the text read back from there.
    constexpr std::size_t kText = 1024, kChars = 8192;
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(m_memory.At(kText));
    item.cchTextMax = kChars;
    m_memory.Write(0, &item, sizeof item);
    // The list view returns the number of characters without the terminator, so 5 characters mean
    // 10 bytes to read back.
    const auto n = static_cast<std::size_t>(
        SendMessageW(m_hList, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(m_memory.At(0))));
    std::wstring text(n, L'\0');
    m_memory.Read(kText, text.data(), n * sizeof(wchar_t));
    return std::string(AfxNarrow(text).View());
}

std::vector<std::vector<std::string>> RemoteList::Rows(int columns) {
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(Count()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c)
            rows[r].push_back(Text(static_cast<int>(r), c));
    return rows;
}

bool RemoteList::Checked(int row) const {
    // The state image index sits in bits 12 to 15; for a list view with check boxes 1 is unchecked
    // and 2 checked, so a checked row gives 0x2000 >> 12 == 2.
    return (SendMessageW(m_hList, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void RemoteList::Select(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    m_memory.Write(0, &item, sizeof item);
    // Index -1 applies the change to every item, clearing any earlier selection and focus first; a
    // negative row stops after that.
    SendMessageW(m_hList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(m_memory.At(0)));
    if (row < 0)
        return;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    m_memory.Write(0, &item, sizeof item);
    SendMessageW(m_hList, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(m_memory.At(0)));
}

void RemoteList::ClickHeader(int column) {
    const auto header = reinterpret_cast<HWND>(SendMessageW(m_hList, LVM_GETHEADER, 0, 0));
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(m_memory.At(0)));
    RECT rect{};
    m_memory.Read(0, &rect, sizeof rect);
    // The middle of the column in the header's own client coordinates, which mouse messages
    // expect: left 100 and right 180 give x 140.
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
}

Finished RunToEnd(std::wstring line) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    // The child must inherit only the write end, so the read end is taken out of inheritance.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    Finished run;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        // While this process held a write end, ReadFile would never report the end of the output
        // and the loop below would hang.
        CloseHandle(write);
        write = nullptr;
        char buffer[4096];
        DWORD n = 0;
        // The pipe is drained before the wait: a child blocked on a full pipe would never exit.
        while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
            run.out.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // Still set only when the program did not start.
    if (write)
        CloseHandle(write);
    CloseHandle(read);
    return run;
}
