/*
 * Reads and drives list and drop-down controls through the wxWidgets and GTK objects beneath the
 * program's wrappers. Cell text comes from the view's model and descriptions from GTK's
 * accessibility tree, while header clicks and drop-down choices are events handled before the call
 * returns.
 */
#include "tests/support/GuiTest.h"

#include <wx/choice.h>
#include <wx/dataview.h>

#include <gtk/gtk.h>

wxString ShownText(const CListCtrl& list, int row, int column) {
    wxDataViewCtrl* view = ListViewOf(list);
    auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
    wxVariant value;
    model->GetValueByRow(value, static_cast<unsigned>(row), static_cast<unsigned>(column + 1));
    return value.GetString();
}

void SelectRow(CListCtrl& list, int row) {
    wxDataViewCtrl* view = ListViewOf(list);
    auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
    // Select adds to what is selected where a list allows several rows, so the old selection goes
    // first.
    view->UnselectAll();
    view->Select(model->GetItem(static_cast<unsigned>(row)));
}

void ClickHeader(CListCtrl& list, int viewColumn) {
    wxDataViewCtrl* view = ListViewOf(list);
    wxDataViewEvent event(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, view,
                          view->GetColumn(static_cast<unsigned>(viewColumn)));
    view->ProcessWindowEvent(event);
}

void ChooseEntry(CComboBox& combo, int index) {
    auto* choice = dynamic_cast<wxChoice*>(combo.GetWxWindow());
    // SetSelection sends no event of its own, hence the one built below.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

std::string Description(const CListCtrl& list, int row, int viewColumn) {
    AtkObject* table = gtk_widget_get_accessible(ListViewOf(list)->GtkGetTreeView());
    AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, viewColumn);
    if (!cell)
        return "(no cell)";
    const char* text = atk_object_get_description(cell);
    // Copied before the unref, since the text belongs to the cell; a null description becomes an
    // empty string.
    std::string description = text ? text : "";
    g_object_unref(cell);
    return description;
}
