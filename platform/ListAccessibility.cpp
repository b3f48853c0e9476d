// What a screen reader reads of a list beyond its texts and check marks, which GTK's tree view
// gives it itself: the hint of a row, as the description of each of its cells.
#include "framework/WxBridge.h"
#include "platform/ListCtrlImpl.h"

namespace {
// The accessibility layer drops every cell's accessible object when the view is given its
// model again, as the toolkit does on every refill and reordering: the hints are given to
// the new ones. (Connected after the layer's own handler.)
void OnModelSet(GtkTreeView*, GParamSpec*, gpointer data) {
    auto* impl = static_cast<CListCtrl::Impl*>(data);
    for (int i = 0; i < impl->rows.Count(); ++i)
        if (!impl->rows[i].hint.IsEmpty())
            ListAccessibilityDescribeRow(*impl, i);
}
} // namespace

void ListAccessibilityAttach(CListCtrl::Impl& impl) {
    g_signal_connect_after(impl.Tree(), "notify::model", G_CALLBACK(OnModelSet), &impl);
}

void ListAccessibilityDetach(CListCtrl::Impl& impl) {
    g_signal_handlers_disconnect_by_data(impl.Tree(), &impl);
}

// GTK's tree view owns an accessible object for each cell it has been asked for, as long as
// the cell's row stays in the view: the hint is set on each of them as its description.
void ListAccessibilityDescribeRow(CListCtrl::Impl& impl, int nItem) {
    if (!impl.View() || !impl.rows.Has(nItem))
        return;
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(impl.Tree()));
    if (!ATK_IS_TABLE(table))
        return;
    const wxString hint = ToWx(impl.rows[nItem].hint);
    const int nColumns = atk_table_get_n_columns(ATK_TABLE(table));
    for (int c = 0; c < nColumns; ++c) {
        if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), nItem, c)) {
            atk_object_set_description(cell, hint.utf8_str());
            g_object_unref(cell);
        }
    }
}
