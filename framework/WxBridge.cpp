/*
 * Carries texts and icons across to wxWidgets: bytes to wxString and back, a picker's opening
 * folder, and PNG images gathered into one icon bundle.
 */
#include "framework/WxBridge.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/utils.h>

wxString ToWx(std::string_view bytes) {
    // Fast path: valid UTF-8, which is every text the program makes itself.
    wxString valid = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string on failure, so empty from non-empty input means bad bytes
    // somewhere.
    if (!valid.empty() || bytes.empty())
        return valid;
    wxString out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte only proposes a length; the conversion below still checks the bytes after
        // it.
        std::size_t len = c < 0x80                   ? 1
                          : (c >= 0xC2 && c <= 0xDF) ? 2
                          : (c >= 0xE0 && c <= 0xEF) ? 3
                          : (c >= 0xF0 && c <= 0xF4) ? 4
                                                     : 0;
        if (len > 0 && i + len <= bytes.size()) {
            wxString one = wxString::FromUTF8(bytes.data() + i, len);
            if (!one.empty()) {
                out += one;
                i += len;
                continue;
            }
        }
        out += wxUniChar(0xFFFD);
        // Skips one byte, not the proposed length, so what follows survives: E4 41 gives U+FFFD,
        // then "A".
        ++i;
    }
    return out;
}

CString FromWx(const wxString& s) {
    const wxScopedCharBuffer utf8 = s.utf8_str();
    return CString(utf8.data(), static_cast<int>(utf8.length()));
}

wxString PickerStartFolder(const wxString& lastFolder) {
    // The remembered folder may be gone by now.
    return !lastFolder.empty() && wxDirExists(lastFolder) ? lastFolder : wxGetHomeDir();
}

CIcon::CIcon(const IconResource& resource) {
    for (std::size_t i = 0; i < resource.nImages; ++i) {
        wxMemoryInputStream stream(resource.pImages[i].pData, resource.pImages[i].nSize);
        wxImage image;
        // Needs wxImage's PNG handler registered; an image that fails to load is left out.
        if (image.LoadFile(stream, wxBITMAP_TYPE_PNG)) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            m_bundle.AddIcon(icon);
        }
    }
}
