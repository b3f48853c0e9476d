#include "framework/WinApp.h"

#include "framework/Module.h"
#include "framework/linux/WxBridge.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include <gtk/gtk.h>

namespace {

CWinApp* g_pApp = nullptr;

// The toolkit's application: it only starts and ends the windowing system; the program runs
// in CWinApp::InitInstance, inside the dialogs' own modal loops.
class AfxToolkitApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

// GTK names a message box after its icon ("Warning", in GTK's language, whatever the program's
// is): a screen reader announces it by its caption instead, as its title bar shows it.
gboolean NameMessageBoxByCaption(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    auto* shown = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (GTK_IS_MESSAGE_DIALOG(shown)) {
        const gchar* title = gtk_window_get_title(GTK_WINDOW(shown));
        atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(shown)), title ? title : "");
    }
    return TRUE; // stay for the next box
}

} // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

HICON CWinApp::LoadIcon(UINT nIDResource) {
    auto it = m_icons.find(nIDResource);
    if (it == m_icons.end()) {
        const IconResource* resource = AfxFindIcon(nIDResource);
        if (!resource)
            return nullptr;
        it = m_icons.emplace(nIDResource, std::make_unique<CIcon>(*resource)).first;
    }
    return it->second.get();
}

CWinApp* AfxGetApp() { return g_pApp; }

CToolkit::CToolkit(int& argc, char** argv, const ResourceTable* pResources) {
    // GTK chooses its windows' visual by asking the GL driver, once per display: the first GTK
    // program there loads the driver (its relocated code costs some 11 MB of private memory
    // and 25 ms), and leaves the answer on the display for the next. Nothing here draws with
    // GL, and the display's own visual is the one the windows need. A user's GDK_GL decides.
    setenv("GDK_GL", "disable", 0);
    AfxSetResources(pResources);
    wxApp::SetInstance(new AfxToolkitApp);
    m_bEntered = wxEntryStart(argc, argv); // false without a display
    m_bStarted = m_bEntered && wxTheApp->CallOnInit();
}

CToolkit::~CToolkit() {
    if (!m_bEntered)
        return;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

int AfxWinMain(int argc, char** argv, const ResourceTable* pResources) {
    CToolkit toolkit(argc, argv, pResources);
    if (!toolkit.IsStarted())
        return AFX_EXIT_NO_DISPLAY;
    if (CWinApp* app = AfxGetApp()) {
        app->InitInstance();  // returns when the main dialog has ended
        app->m_icons.clear(); // while the toolkit is still up
    }
    return 0;
}

int AfxMessageBox(const char* lpszText, UINT nType) {
    const bool yesNo = (nType & 0x0F) == MB_YESNO;
    long style = wxCENTRE | wxICON_EXCLAMATION | (yesNo ? wxYES_NO : wxOK);
    if (yesNo && (nType & MB_DEFBUTTON2))
        style |= wxNO_DEFAULT;
    CWnd* owner = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
    wxMessageDialog box(owner ? owner->GetWxWindow() : nullptr,
                        ToWx(std::string_view(lpszText ? lpszText : "")), ToWx(AfxGetAppTitle()),
                        style);
    if (yesNo)
        box.SetYesNoLabels(ToWx(AfxLoadString(AFX_IDS_YES)), ToWx(AfxLoadString(AFX_IDS_NO)));
    else
        box.SetOKLabel(ToWx(AfxLoadString(AFX_IDS_OK)));
    // The toolkit makes the box's window only as it shows it.
    const guint shown = g_signal_lookup("show", GTK_TYPE_WIDGET);
    const gulong hook =
        g_signal_add_emission_hook(shown, 0, NameMessageBoxByCaption, nullptr, nullptr);
    const int answer = box.ShowModal();
    g_signal_remove_emission_hook(shown, hook);
    if (!yesNo)
        return static_cast<int>(IDOK);
    return static_cast<int>(answer == wxID_YES ? IDYES : IDNO); // closing the box is a No
}
