// For framework/ and platform/ only: how the program's texts and icons meet wxWidgets.
#pragma once

#include "framework/Wnd.h"

#include <wx/iconbndl.h>
#include <wx/string.h>

#include <string_view>

// Shows bytes as text: UTF-8 is decoded, and each byte that is not UTF-8 becomes U+FFFD, so
// that no text is lost on the way to the screen (the program keeps the original bytes).
wxString ToWx(std::string_view bytes);
inline wxString ToWx(const CString& s) { return ToWx(s.View()); }
CString FromWx(const wxString& s);

// What a screen reader calls a window, whatever the window shows: a list view's table, a
// dialog without a caption.
void AfxSetAccessibleName(wxWindow* pWindow, const wxString& name);

// An icon resource in all its sizes.
class CIcon {
public:
    explicit CIcon(const IconResource& resource);
    const wxIconBundle& Bundle() const { return m_bundle; }

private:
    wxIconBundle m_bundle;
};
