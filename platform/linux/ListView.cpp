// The parts of the list view only GTK offers: a double click anywhere, typing to find a row,
// tool tips for cut texts and hints, grid lines, a background for the whole list, a cursor
// that does not select, the theme's colour for errors, the faces its texts are drawn in.
#include "framework/linux/WxBridge.h"
#include "platform/linux/ListContrast.h"
#include "platform/linux/ListCtrlImpl.h"

#include <algorithm>

namespace {

// Where the lists take Latin letters and digits from: a face in which l, 1 and I differ, as
// they do not in the Song faces ("/usr/1ib"), and whose stems fall on whole pixels with the
// desktop's default light hinting (a serif face's hairlines come out at half their colour on a
// hinted row). Debian's fonts-dejavu-core.
constexpr char kLatinFace[] = "DejaVu Sans Mono";

wxString CssColour(COLORREF cr) {
    return wxString::Format("#%02X%02X%02X", cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF);
}

void SearchFirstTextColumn(GtkTreeView* tree) {
    gtk_tree_view_set_search_column(tree, kCheckColumn + 1); // the program's column 0
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* impl = static_cast<CListCtrl::Impl*>(data);
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1 && impl->View()) {
        // After the click is done with, since the handler may open a modal dialog. The
        // model lives as long as the view and knows whether the list still does.
        CListModel* model = impl->model;
        impl->View()->CallAfter([model] {
            if (model->m_impl)
                model->m_impl->Notify(NM_DBLCLK);
        });
    }
    return FALSE;
}

// GTK goes back to searching the first model column, the check marks, whenever the view is
// given its model again, as the toolkit does on every refill.
void OnModelSet(GtkTreeView* tree, GParamSpec*, gpointer) { SearchFirstTextColumn(tree); }

void OnStyleUpdated(GtkWidget*, gpointer data) {
    static_cast<CListCtrl::Impl*>(data)->hintColorValid = false;
}

// Typing in the list opens GTK's search box. Its default place, under the list, covers the
// dialog's buttons: it goes over the list's top right corner instead, inside the screen.
void PlaceSearchBox(GtkTreeView* tree, GtkWidget* box, gpointer) {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(tree));
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(tree)), window);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gtk_widget_realize(box);
    int left = 0, top = 0;
    gdk_window_get_origin(window, &left, &top);
    GtkRequisition size{};
    gtk_widget_get_preferred_size(box, &size, nullptr);
    const int x = left + gdk_window_get_width(window) - size.width;
    gtk_window_move(GTK_WINDOW(box),
                    std::max(area.x, std::min(x, area.x + area.width - size.width)),
                    std::max(area.y, std::min(top, area.y + area.height - size.height)));
}

// A text too wide for its column shows in full; a hinted row says its hint wherever the
// pointer rests on it.
gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                        gpointer data) {
    auto* impl = static_cast<CListCtrl::Impl*>(data);
    if (!impl->View())
        return FALSE;
    GtkTreeView* tree = GTK_TREE_VIEW(widget);
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_tooltip_context(tree, &x, &y, keyboard, nullptr, &path, nullptr))
        return FALSE;
    GtkTreeViewColumn* gtkColumn = nullptr;
    gboolean shown = FALSE;
    if (gtk_tree_view_get_path_at_pos(tree, x, y, nullptr, &gtkColumn, nullptr, nullptr) &&
        gtkColumn) {
        const wxDataViewColumn* column = impl->View()->GTKColumnToWX(gtkColumn);
        const int row = gtk_tree_path_get_indices(path)[0];
        const unsigned col = column ? column->GetModelColumn() : kCheckColumn;
        const bool hasRow = impl->rows.Has(row);
        wxString tip;
        if (col != kCheckColumn && hasRow && (impl->list.GetExtendedStyle() & LVS_EX_INFOTIP)) {
            const wxString text = ToWx(impl->list.GetItemText(row, static_cast<int>(col - 1)));
            PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
            int width = 0;
            pango_layout_get_pixel_size(layout, &width, nullptr);
            g_object_unref(layout);
            if (width + 8 > gtk_tree_view_column_get_width(gtkColumn))
                tip = text;
        }
        if (hasRow && !impl->rows[row].hint.IsEmpty())
            tip += (tip.empty() ? "" : "\n") + ToWx(impl->rows[row].hint);
        if (!tip.empty()) {
            gtk_tooltip_set_text(tooltip, tip.utf8_str());
            gtk_tree_view_set_tooltip_cell(tree, tooltip, path, gtkColumn, nullptr);
            shown = TRUE;
        }
    }
    gtk_tree_path_free(path);
    return shown;
}

ListColour ColourOf(const GdkRGBA& c) { return {c.red, c.green, c.blue}; }

void AddCss(GtkTreeView* tree, const wxString& rule, guint priority) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rule.utf8_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(tree)),
                                   GTK_STYLE_PROVIDER(css), priority);
    g_object_unref(css);
}

// Paths and names read with Latin letters from kLatinFace and everything else (Chinese) from
// the list's own face, the dialog's: Pango takes each character from the first face of the list
// that has it. (Above the toolkit's own font rule, which names the dialog's face alone.)
void UseLatinFaceFirst(CListCtrl::Impl& impl) {
    const wxString face = impl.View()->GetFont().GetFaceName();
    wxString families = wxString::Format("\"%s\"", kLatinFace);
    if (!face.empty() && face != kLatinFace && !face.Contains("\""))
        families += ", \"" + face + "\"";
    AddCss(impl.Tree(), "treeview { font-family: " + families + "; }",
           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// A header pressed from the keyboard (Space, Return) or by a screen reader's action does what a
// click on it does. A click with the pointer reaches the list as the toolkit's own header click,
// which comes with the button press: the header's own "clicked", which follows on the release,
// is not one more.
void OnHeaderClicked(GtkTreeViewColumn*, gpointer data) {
    GdkEvent* event = gtk_get_current_event();
    const bool pointer =
        event && (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE ||
                  event->type == GDK_2BUTTON_PRESS);
    if (event)
        gdk_event_free(event);
    auto* impl = static_cast<CListCtrl::Impl*>(data);
    if (pointer || !impl->View())
        return;
    // After the press is done with, as the handler reorders the rows the header heads.
    CListModel* model = impl->model;
    impl->View()->CallAfter([model] {
        if (model->m_impl)
            model->m_impl->Notify(LVN_COLUMNCLICK);
    });
}

void AnswerHeader(CListCtrl::Impl& impl, wxDataViewColumn& column) {
    auto* gtkColumn = GTK_TREE_VIEW_COLUMN(column.GetGtkHandle());
    gtk_tree_view_column_set_clickable(gtkColumn, TRUE);
    g_signal_connect(gtkColumn, "clicked", G_CALLBACK(OnHeaderClicked), &impl);
}

} // namespace

void ListViewAttach(CListCtrl::Impl& impl) {
    wxDataViewCtrl* view = impl.View();
    view->Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, [model = impl.model](wxDataViewEvent&) {
        if (model->m_impl)
            model->m_impl->Notify(LVN_COLUMNCLICK);
    });
    GtkTreeView* tree = impl.Tree();
    SearchFirstTextColumn(tree);
    g_signal_connect(tree, "notify::model", G_CALLBACK(OnModelSet), nullptr);
    g_signal_connect(tree, "style-updated", G_CALLBACK(OnStyleUpdated), &impl);
    gtk_tree_view_set_search_position_func(tree, PlaceSearchBox, nullptr, nullptr);
    g_signal_connect(tree, "button-press-event", G_CALLBACK(OnButtonPress), &impl);
    gtk_widget_set_has_tooltip(GTK_WIDGET(tree), TRUE);
    g_signal_connect(tree, "query-tooltip", G_CALLBACK(OnQueryTooltip), &impl);
    UseLatinFaceFirst(impl);
}

void ListViewDetach(CListCtrl::Impl& impl) {
    g_signal_handlers_disconnect_by_data(impl.Tree(), &impl);
    GList* columns = gtk_tree_view_get_columns(impl.Tree());
    for (GList* c = columns; c; c = c->next)
        g_signal_handlers_disconnect_by_data(c->data, &impl);
    g_list_free(columns);
}

void ListViewSetGridLines(CListCtrl::Impl& impl, bool bGridLines) {
    gtk_tree_view_set_grid_lines(impl.Tree(), bGridLines ? GTK_TREE_VIEW_GRID_LINES_BOTH
                                                         : GTK_TREE_VIEW_GRID_LINES_NONE);
}

void ListViewAddCheckColumn(CListCtrl::Impl& impl) {
    auto* renderer = new wxDataViewToggleRenderer("bool", wxDATAVIEW_CELL_ACTIVATABLE);
    auto* column = new wxDataViewColumn(wxString(), renderer, kCheckColumn, 28, wxALIGN_CENTER, 0);
    impl.View()->PrependColumn(column);
    AnswerHeader(impl, *column);
    // Its header shows no text, but a screen reader names the marks by it.
    GtkWidget* header =
        gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()));
    atk_object_set_name(gtk_widget_get_accessible(header),
                        ToWx(AfxLoadString(AFX_IDS_CHECK_COLUMN)).utf8_str());
}

void ListViewAddTextColumn(CListCtrl::Impl& impl, int nCol) {
    const CListCtrl::Impl::Column& c = impl.columns[static_cast<std::size_t>(nCol)];
    auto* renderer = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
    renderer->EnableEllipsize(wxELLIPSIZE_END);
    auto* column = new wxDataViewColumn(ToWx(c.heading), renderer, kCheckColumn + 1 + nCol, c.width,
                                        wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
    impl.View()->AppendColumn(column);
    AnswerHeader(impl, *column);
}

void ListViewSetBackground(CListCtrl::Impl& impl, COLORREF cr) {
    // Selected rows keep the theme's colours.
    AddCss(impl.Tree(),
           wxString::Format("treeview.view:not(:selected) { background-color: %s; color: %s; }",
                            CssColour(cr), CssColour(TextColourOn(cr))),
           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void ListViewResetCursorWithoutSelecting(CListCtrl::Impl& impl) {
    wxDataViewCtrl::SelectionEventsSuppressor quiet(impl.View());
    GtkTreeView* tree = impl.Tree();
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(tree, first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree));
}

// The theme's colour for errors (red in GTK's own themes) on the rows' background: the
// program's colour where it set one, else the theme's for a list.
COLORREF ListViewHintColour(const CListCtrl::Impl& impl) {
    GdkRGBA error{0.8, 0, 0, 1};
    ListColour background =
        impl.textBkColor != kThemeColour ? ColourOf(impl.textBkColor) : ListColour{1, 1, 1};
    if (impl.View()) {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(impl.Tree()));
        gtk_style_context_lookup_color(style, "error_color", &error);
        if (impl.textBkColor == kThemeColour) {
            GdkRGBA* drawn = nullptr;
            gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color",
                                  &drawn, nullptr);
            GdkRGBA base{1, 1, 1, 1};
            if (drawn && drawn->alpha > 0.5)
                base = *drawn;
            else
                gtk_style_context_lookup_color(style, "theme_base_color", &base);
            if (drawn)
                gdk_rgba_free(drawn);
            background = ColourOf(base);
        }
    }
    return ColorRefOf(ReadableOn(ColourOf(error), background));
}
