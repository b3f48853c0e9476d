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

// An icon resource in the sizes a window shows: up to kLargestWindowIcon pixels. Larger images
// (the 256-pixel one) are for the desktop's icon theme, which has them installed: decoding them
// and handing them to the window manager cost a new window more than all its controls.
class CIcon {
public:
    explicit CIcon(const IconResource& resource);
    const wxIconBundle& Bundle() const { return m_bundle; }

    static constexpr int kLargestWindowIcon = 64;

private:
    wxIconBundle m_bundle;
};
