#include "framework/linux/WxBridge.h"

#include "framework/Utf8.h"

#include <cstdint>

#include <wx/dataview.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <gtk/gtk.h>

wxString ToWx(std::string_view bytes) {
    // Valid UTF-8, which is every text the program makes itself, is handed over whole. The
    // toolkit's own check lets encoded surrogates through, which GTK then cannot show.
    std::size_t valid = 0;
    for (char32_t cp = 0; valid < bytes.size();) {
        const std::size_t length = DecodeUtf8(bytes, valid, cp);
        if (length == 0)
            break;
        valid += length;
    }
    wxString out = valid > 0 ? wxString::FromUTF8Unchecked(bytes.data(), valid) : wxString();
    if (valid == bytes.size())
        return out;
    out.reserve(bytes.size());
    for (std::size_t i = valid; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        out += length > 0 ? wxUniChar(static_cast<wxUint32>(cp)) : wxUniChar(0xFFFD);
        i += length > 0 ? length : 1;
    }
    return out;
}

CString FromWx(const wxString& s) {
    const wxScopedCharBuffer utf8 = s.utf8_str();
    return CString(utf8.data(), static_cast<int>(utf8.length()));
}

void AfxSetAccessibleName(wxWindow* pWindow, const wxString& name) {
    // A list view's table is the tree view inside its scrolled window.
    auto* list = dynamic_cast<wxDataViewCtrl*>(pWindow);
    GtkWidget* widget = list ? list->GtkGetTreeView() : pWindow->GetHandle();
    atk_object_set_name(gtk_widget_get_accessible(widget), name.utf8_str());
}

namespace {
// The width a PNG image declares in its header (IHDR, the first chunk), or 0.
std::uint32_t PngWidth(const IconImage& image) {
    if (image.nSize < 24 ||
        std::string_view(reinterpret_cast<const char*>(image.pData) + 12, 4) != "IHDR")
        return 0;
    std::uint32_t width = 0;
    for (std::size_t i = 16; i < 20; ++i) // big-endian
        width = width << 8 | image.pData[i];
    return width;
}
} // namespace

CIcon::CIcon(const IconResource& resource) {
    for (std::size_t i = 0; i < resource.nImages; ++i) {
        if (PngWidth(resource.pImages[i]) > kLargestWindowIcon)
            continue;
        wxMemoryInputStream stream(resource.pImages[i].pData, resource.pImages[i].nSize);
        wxImage image;
        if (image.LoadFile(stream, wxBITMAP_TYPE_PNG)) {
            wxIcon icon;
            icon.CopyFromBitmap(wxBitmap(image));
            m_bundle.AddIcon(icon);
        }
    }
}
