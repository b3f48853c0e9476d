// The pickers: the file-open dialog and the folder picker, over GTK's file chooser.
#include "framework/FileDialog.h"
#include "framework/ShellDialogs.h"

#include "framework/WinApp.h"
#include "framework/linux/PlatformFilter.h"
#include "framework/linux/WxBridge.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {
// The chosen file with every link in its path resolved, as a shortcut chosen in a file dialog
// is followed to its target; a path that does not resolve stays as it was.
CString ResolvedPath(const CString& path) {
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::filesystem::path(std::string(path.View())), error);
    return error ? path : CString(resolved.native());
}

// The pickers' memory, for this run. Each picker opens where it last gave the program an
// answer (the folder picker in the folder chosen last, the file-open dialog in the folder of
// the file chosen last) while that folder exists, else in the user's home: GTK's own start
// page ("Recent") greys out "Open" and takes no typed folder. Each keeps its own place: the
// folder of a library just looked for is no place to copy a process's files into.
enum class Picker { FileOpen, Folder };

wxString& LastFolder(Picker picker) {
    static wxString folders[2]; // as the toolkit named them
    return folders[static_cast<int>(picker)];
}

wxString StartFolder(Picker picker) {
    const wxString& last = LastFolder(picker);
    return !last.empty() && wxDirExists(last) ? last : wxGetHomeDir();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// One ';'-separated pattern list in Linux terms, each pattern once.
std::string PlatformPatterns(std::string_view patterns) {
    std::vector<std::string_view> out;
    const auto add = [&out](std::string_view pattern) {
        if (std::ranges::find(out, pattern) == out.end())
            out.push_back(pattern);
    };
    for (std::size_t start = 0; start <= patterns.size();) {
        const std::size_t end = std::min(patterns.find(';', start), patterns.size());
        const std::string_view pattern = Trimmed(patterns.substr(start, end - start));
        start = end + 1;
        if (pattern.empty())
            continue;
        if (EqualsNoCase(pattern, "*.dll") || EqualsNoCase(pattern, "*.ocx")) {
            add("*.so");
            add("*.so.*");
        } else if (pattern == "*.*" || EqualsNoCase(pattern, "*.exe")) {
            add("*");
        } else {
            add(pattern);
        }
    }
    std::string joined;
    for (std::string_view pattern : out) {
        if (!joined.empty())
            joined += ';';
        joined += pattern;
    }
    return joined;
}
} // namespace

CString AfxPlatformFilter(std::string_view filter) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start <= filter.size();) {
        const std::size_t end = std::min(filter.find('|', start), filter.size());
        fields.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        const std::string_view label = fields[i], patterns = fields[i + 1];
        const std::string mapped = PlatformPatterns(patterns);
        // The label names its patterns in parentheses at its end: those name the mapped ones.
        // Compared in place: "(" + patterns + ")" makes GCC 12 warn wrongly (-Wrestrict).
        const std::size_t named = patterns.size() + 2;
        if (label.size() >= named && label.ends_with(')') &&
            label.substr(label.size() - named, 1) == "(" &&
            label.substr(label.size() - named + 1, patterns.size()) == patterns)
            out.append(label.substr(0, label.size() - named))
                .append("(")
                .append(mapped)
                .append(")");
        else
            out.append(label);
        out.append("|").append(mapped).append("|");
    }
    return CString(out.empty() ? out : out + "|");
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const char* lpszDefExt, const char* lpszFileName,
                         DWORD dwFlags, const char* lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_dwFlags(dwFlags), m_strDefExt(lpszDefExt),
      m_strFilter(lpszFilter), m_strPathName(lpszFileName), m_pParentWnd(pParentWnd) {}

CTestResponder<int(const CFileDialog&, CString&)>& CFileDialog::TestResponder() {
    static CTestResponder<int(const CFileDialog&, CString&)> responder;
    return responder;
}

int CFileDialog::DoModal() {
    if (const auto& respond = TestResponder()) {
        CString path;
        const int result = respond(*this, path);
        if (result == static_cast<int>(IDOK))
            m_strPathName = ResolvedPath(path);
        return result;
    }
    // The filter's "||" end is the toolkit's end of string.
    const CString platformFilter = AfxPlatformFilter(m_strFilter.View());
    std::string_view filter = platformFilter.View();
    while (filter.ends_with('|'))
        filter.remove_suffix(1);
    long style = m_bOpenFileDialog ? wxFD_OPEN : wxFD_SAVE;
    if (m_dwFlags & OFN_FILEMUSTEXIST)
        style |= wxFD_FILE_MUST_EXIST;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr);
    wxFileDialog dialog(owner ? owner->GetWxWindow() : nullptr,
                        ToWx(AfxLoadString(m_bOpenFileDialog ? AFX_IDS_OPEN : AFX_IDS_SAVE_AS)),
                        StartFolder(Picker::FileOpen), ToWx(m_strPathName), ToWx(filter), style);
    if (dialog.ShowModal() != wxID_OK)
        return IDCANCEL;
    const wxString folder = dialog.GetPath().BeforeLast('/');
    LastFolder(Picker::FileOpen) = folder.empty() ? wxString("/") : folder;
    m_strPathName = ResolvedPath(CString(static_cast<const char*>(dialog.GetPath().fn_str())));
    return IDOK;
}

CTestResponder<BOOL(const char*, CString&)>& FolderPickerTestResponder() {
    static CTestResponder<BOOL(const char*, CString&)> responder;
    return responder;
}

BOOL ShellBrowseForFolder(CWnd* pOwner, const char* lpszTitle, CString& strFolder) {
    if (const auto& respond = FolderPickerTestResponder())
        return respond(lpszTitle, strFolder);
    wxDirDialog picker(pOwner ? pOwner->GetWxWindow() : nullptr,
                       ToWx(std::string_view(lpszTitle ? lpszTitle : "")),
                       StartFolder(Picker::Folder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (picker.ShowModal() != wxID_OK)
        return FALSE;
    LastFolder(Picker::Folder) = picker.GetPath();
    strFolder = CString(static_cast<const char*>(picker.GetPath().fn_str()));
    return TRUE;
}
