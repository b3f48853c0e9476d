// The floor for the first populated window: a wxWidgets dialog with nothing of Kovalin's, a
// native 3-column list of 6 rows, a label and 5 buttons, shown modally as Kovalin's main
// window is. bench/startup.sh times it beside Kovalin with bench/first_window. With --chinese
// its texts are the main window's own, in Chinese, in the Song face the window asks for (the
// cost of shaping and drawing CJK letters is the stack's, not Kovalin's).
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/stattext.h>

namespace {

// The dialog's texts: Latin, or the main window's Chinese ones.
struct Texts {
    const char* label;
    const char* count; // the count label, where the window's texts have it
    const char* headings[3];
    const char* buttons[5];
};

const Texts kLatin = {"Processes:",
                      nullptr,
                      {"Process", "Id", "Path"},
                      {"End", "Loaded files...", "Search...", "Refresh", "Exit"}};
const Texts kChinese = {"当前进程:",
                        "6个",
                        {"进程", "进程ID", "全路径"},
                        {"结束进程", "查看加载文件...", "搜索加载文件...", "刷新", "退出"}};

class BareApp : public wxApp {
public:
    bool OnInit() override {
        const bool bChinese = argc > 1 && argv[1] == "--chinese";
        const Texts& t = bChinese ? kChinese : kLatin;
        wxDialog dialog(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(590, 460),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);
        if (bChinese)
            dialog.SetFont(wxFont(wxFontInfo(9).FaceName(wxString::FromUTF8("AR PL UMing CN"))));
        new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(t.label), wxPoint(10, 15));
        if (t.count)
            new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(t.count), wxPoint(90, 15));
        auto* list = new wxDataViewListCtrl(&dialog, wxID_ANY, wxPoint(10, 35), wxSize(565, 370));
        for (const char* heading : t.headings)
            list->AppendTextColumn(wxString::FromUTF8(heading));
        for (int row = 0; row < 6; ++row) {
            const wxString id = wxString::Format("%d", 100 + row);
            wxVector<wxVariant> texts;
            for (const wxString& text : {wxString("process"), id, "/usr/bin/process" + id})
                texts.push_back(text);
            list->AppendItem(texts);
        }
        for (int i = 0; i < 5; ++i)
            new wxButton(&dialog, wxID_HIGHEST + i, wxString::FromUTF8(t.buttons[i]),
                         wxPoint(10 + 115 * i, 415), wxSize(105, 30));
        dialog.ShowModal();
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new BareApp);
    return wxEntry(argc, argv);
}
