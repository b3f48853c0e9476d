// What a screen reader reads of a list beyond its texts and check marks, which GTK's tree view
// gives it itself: the hint of a row, as the description of each of its cells.
//
// GTK makes a cell's accessible object when it is asked for one and drops it when the view is
// given its model again, as the toolkit does on every refill. A description set on each cell
// meant an object per cell of every hinted row on every refresh, and a screen reader's bridge
// holds on to each object it has heard of for a while: memory grew with every refresh. So no
// cell is made here: the cells of GTK's text and toggle renderers answer "description" by
// asking their list for their row's hint, when a screen reader asks.
#include "platform/linux/ListCtrlImpl.h"

#include <gtk/gtk-a11y.h>

namespace {

// The list a tree view of ours shows, kept on the tree view.
constexpr char kListKey[] = "kovalin-list";

using DescriptionOf = const gchar* (*)(AtkObject*);
DescriptionOf g_textCellDescription = nullptr;
DescriptionOf g_toggleCellDescription = nullptr;

// The hint of a cell's row, when the cell is one of our lists' and its row carries one.
const char* RowHint(AtkObject* cell) {
    AtkObject* table = atk_object_get_parent(cell);
    if (!GTK_IS_ACCESSIBLE(table) || !ATK_IS_TABLE_CELL(cell))
        return nullptr;
    GtkWidget* tree = gtk_accessible_get_widget(GTK_ACCESSIBLE(table));
    const auto* impl =
        tree ? static_cast<const CListCtrl::Impl*>(g_object_get_data(G_OBJECT(tree), kListKey))
             : nullptr;
    if (!impl)
        return nullptr;
    // Its answer, not its result: GTK 3.24 reports the first row's first cell as having no
    // position while it fills in (0, 0).
    gint row = -1, column = -1;
    atk_table_cell_get_position(ATK_TABLE_CELL(cell), &row, &column);
    if (!impl->rows.Has(row) || impl->rows[row].hint.IsEmpty())
        return nullptr;
    return impl->rows[row].spokenHint.c_str();
}

const gchar* TextCellDescription(AtkObject* cell) {
    const char* hint = RowHint(cell);
    return hint ? hint : g_textCellDescription(cell);
}

const gchar* ToggleCellDescription(AtkObject* cell) {
    const char* hint = RowHint(cell);
    return hint ? hint : g_toggleCellDescription(cell);
}

// Once for the run: the cells of every tree view ask (those of other views, a file chooser's,
// get their own descriptions as before).
void DescribeCellsByTheirRows() {
    static const bool done = [] {
        const auto take = [](GType type, DescriptionOf& original, DescriptionOf replacement) {
            // The class stays referenced, as GTK's classes are anyway, for the whole run.
            auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(type));
            original = klass->get_description;
            klass->get_description = replacement;
        };
        take(GTK_TYPE_TEXT_CELL_ACCESSIBLE, g_textCellDescription, TextCellDescription);
        take(GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE, g_toggleCellDescription, ToggleCellDescription);
        return true;
    }();
    (void)done;
}

} // namespace

void ListAccessibilityAttach(CListCtrl::Impl& impl) {
    DescribeCellsByTheirRows();
    g_object_set_data(G_OBJECT(impl.Tree()), kListKey, &impl);
}

void ListAccessibilityDetach(CListCtrl::Impl& impl) {
    g_object_set_data(G_OBJECT(impl.Tree()), kListKey, nullptr);
}
