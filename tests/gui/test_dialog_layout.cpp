// The dialogs as their templates lay them out: under the program's own texts every control
// stands where its template puts it; under the English translation, whose texts are longer,
// every text fits its control and no control covers another.
#include "tests/support/GuiTest.h"
#include "ui/resources/Resource.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/stattext.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const UINT kTemplates[] = {IDD_PROCESSLIST_DIALOG, IDD_LOADEDFILES_DIALOG, IDD_ABOUTBOX};

struct Laid {
    wxWindow* window;
    wxRect rect;
    bool text; // a button or a label
};

// The controls of a dialog built from its template, in template order.
std::vector<Laid> ControlsOf(CDialog& dialog) {
    std::vector<Laid> controls;
    for (wxWindow* child : dialog.GetWxWindow()->GetChildren())
        controls.push_back({child, child->GetRect(),
                            dynamic_cast<wxButton*>(child) || dynamic_cast<wxStaticText*>(child)});
    return controls;
}

// How wide the control's text is drawn.
int TextExtent(wxWindow* window) {
    const auto* control = static_cast<wxControl*>(window);
    return control->GetTextExtent(control->GetLabelText()).x;
}

// Runs the test in a language (LC_ALL) and goes back to the C locale the tests run in.
class DialogLayout : public testing::Test {
protected:
    void TearDown() override {
        setenv("LC_ALL", "C.UTF-8", 1);
        AfxSetLocale();
    }
    static bool UseLocale(const char* locale) {
        setenv("LC_ALL", locale, 1);
        AfxSetLocale();
        return std::string(std::setlocale(LC_MESSAGES, nullptr)) == locale;
    }
};

TEST_F(DialogLayout, TheProgramsOwnTextsKeepTheTemplatesLayout) {
    for (UINT nID : kTemplates) {
        CDialog dialog(nID);
        ASSERT_TRUE(dialog.Create());
        const DialogTemplate& t = *AfxFindDialogTemplate(nID);
        wxWindow* window = dialog.GetWxWindow();
        EXPECT_EQ(window->GetClientSize().x, window->ConvertDialogToPixels(wxSize(t.cx, 0)).x)
            << nID;
        const std::vector<Laid> controls = ControlsOf(dialog);
        ASSERT_EQ(controls.size(), t.nItems) << nID;
        for (std::size_t i = 0; i < t.nItems; ++i) {
            const DialogItemTemplate& item = t.pItems[i];
            EXPECT_EQ(controls[i].rect.GetPosition(),
                      window->ConvertDialogToPixels(wxPoint(item.x, item.y)))
                << "control " << i << " of template " << nID;
            // A label may be wider than its box: GTK draws it whole all the same.
            if (!dynamic_cast<wxStaticText*>(controls[i].window) && item.nIDText) {
                EXPECT_EQ(controls[i].rect.width,
                          window->ConvertDialogToPixels(wxSize(item.cx, 0)).x)
                    << "control " << i << " of template " << nID;
            }
        }
    }
}

TEST_F(DialogLayout, LongerTranslationsFitWithoutCoveringOtherControls) {
    ASSERT_TRUE(UseLocale("en_US.UTF-8"))
        << "the machine has no en_US.UTF-8 locale: tools/deps.sh makes it (as root)";
    for (UINT nID : kTemplates) {
        CDialog dialog(nID);
        ASSERT_TRUE(dialog.Create());
        wxWindow* window = dialog.GetWxWindow();
        const int width = window->GetClientSize().x;
        // A button's frame and a little room on either side of its text.
        const int frame = window->ConvertDialogToPixels(wxSize(4, 0)).x;
        const std::vector<Laid> controls = ControlsOf(dialog);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const Laid& c = controls[i];
            const std::string label = c.window->GetLabel().utf8_string();
            if (c.text) {
                const bool button = dynamic_cast<wxButton*>(c.window);
                EXPECT_GE(c.rect.width, TextExtent(c.window) + (button ? frame : 0))
                    << label << " is cut";
                EXPECT_EQ(label.find_first_of("\xE4\xE5\xE6\xE7\xE8\xE9"), std::string::npos)
                    << label << " is not translated";
            }
            EXPECT_LE(c.rect.GetRight() + 1, width) << label << " leaves the dialog";
            // (The drop-down, taller than its template, may touch the list below it.)
            for (std::size_t j = 0; j < i; ++j) {
                if (!c.text && !controls[j].text)
                    continue;
                EXPECT_FALSE(c.rect.Intersects(controls[j].rect))
                    << label << " covers " << controls[j].window->GetLabel().utf8_string()
                    << " in template " << nID;
            }
        }
    }
}

} // namespace
