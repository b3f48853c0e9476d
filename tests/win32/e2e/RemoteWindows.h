// Another process's windows, as a user's tools reach them: found by owner and class, read with
// messages (what they hold in memory is read through memory of the process's own), driven by
// posted clicks and commands.
#pragma once

#include "framework/Types.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

// A page of memory in the program's process, for the messages that take a pointer.
class RemoteMemory {
public:
    explicit RemoteMemory(DWORD dwProcessId);
    ~RemoteMemory();
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    // Writes `size` bytes at `offset` of the page; their address there.
    void* Write(std::size_t offset, const void* data, std::size_t size);
    void Read(std::size_t offset, void* data, std::size_t size) const;
    char* At(std::size_t offset) const { return static_cast<char*>(m_pPage) + offset; }

private:
    HANDLE m_hProcess;
    void* m_pPage;
};

// The visible dialog windows (#32770) of a process.
std::vector<HWND> DialogsOf(DWORD dwProcessId);
// Waits (up to ten seconds) for a visible dialog of the process owned by hOwner (null: one
// without an owner); null when none came.
HWND WaitForDialog(DWORD dwProcessId, HWND hOwner);
// Waits until pred() holds (up to ten seconds).
bool WaitFor(const std::function<bool()>& pred);

// The first window of that class among hParent's children and their children.
HWND FindChild(HWND hParent, const wchar_t* lpszClass);
// Waits (up to ten seconds) until the process has ended.
bool WaitForExit(DWORD dwProcessId);

// A window's text and class, UTF-8 (WM_GETTEXT: the system carries it across processes).
std::string TextOf(HWND hWnd);
std::string ClassOf(HWND hWnd);
// Posts a click on the dialog's button nID: sending it would wait for the modal loop it opens.
void Click(HWND hDialog, int nID);

// A program run to its end (its command line as CreateProcess takes it), its standard output and
// error read through one pipe; status ~0 when it could not be started. It inherits this
// process's environment.
struct Finished {
    DWORD status = ~0u;
    std::string out;
};
Finished RunToEnd(std::wstring line);

// A list view of another process.
class RemoteList {
public:
    RemoteList(HWND hList, DWORD dwProcessId) : m_hList(hList), m_memory(dwProcessId) {}
    int Count() const;
    std::string Text(int row, int column);
    std::vector<std::vector<std::string>> Rows(int columns);
    bool Checked(int row) const;
    void Select(int row);
    void ClickHeader(int column);

private:
    HWND m_hList;
    RemoteMemory m_memory;
};
