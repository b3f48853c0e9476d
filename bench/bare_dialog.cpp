// The floor for the first populated window: a wxWidgets dialog with nothing of Kovalin's, a
// native 3-column list of 6 rows, a label and 5 buttons, shown modally as Kovalin's main
// window is. bench/startup.sh times it beside Kovalin with bench/first_window.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/stattext.h>

namespace {

class BareApp : public wxApp {
public:
    bool OnInit() override {
        wxDialog dialog(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(590, 460),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);
        new wxStaticText(&dialog, wxID_ANY, "Processes:", wxPoint(10, 15));
        auto* list = new wxDataViewListCtrl(&dialog, wxID_ANY, wxPoint(10, 35), wxSize(565, 370));
        for (const char* heading : {"Process", "Id", "Path"})
            list->AppendTextColumn(heading);
        for (int row = 0; row < 6; ++row) {
            const wxString id = wxString::Format("%d", 100 + row);
            wxVector<wxVariant> texts;
            for (const wxString& text : {wxString("process"), id, "/usr/bin/process" + id})
                texts.push_back(text);
            list->AppendItem(texts);
        }
        const char* const buttons[] = {"End", "Loaded files...", "Search...", "Refresh", "Exit"};
        for (int i = 0; i < 5; ++i)
            new wxButton(&dialog, wxID_HIGHEST + i, buttons[i], wxPoint(10 + 115 * i, 415),
                         wxSize(105, 30));
        dialog.ShowModal();
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new BareApp);
    return wxEntry(argc, argv);
}
