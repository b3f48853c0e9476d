#include "platform/Controls.h"

#include "framework/WxBridge.h"

#include <wx/dataview.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr unsigned kCheckColumn = 0; // model column of the check state; texts follow
constexpr unsigned kMaxTextColumns = 16;
constexpr COLORREF kThemeColour = 0xFFFFFFFF;

wxColour ToColour(COLORREF cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

// The text colour that reads on a background the program chose: the theme's text colour
// would be white on a light background under a dark theme. Black on light backgrounds (the
// window text of a light theme), white on dark ones; the threshold is the luminance at which
// both contrast equally with the background.
wxColour TextColourOn(COLORREF cr) {
    const auto linear = [](unsigned channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(cr & 0xFF) + 0.7152 * linear((cr >> 8) & 0xFF) +
                             0.0722 * linear((cr >> 16) & 0xFF);
    return luminance > 0.179 ? *wxBLACK : *wxWHITE;
}

double Luminance(double r, double g, double b) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Contrast(const GdkRGBA& a, const GdkRGBA& b) {
    double la = Luminance(a.red, a.green, a.blue), lb = Luminance(b.red, b.green, b.blue);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The hint colour reads on its background at this contrast at least: above the 4.5:1 asked of
// text, as glyph edges drawn on the screen come out fainter than the colour itself.
constexpr double kHintContrast = 6.0;

// `colour`, or the nearest mix of it with black (on a light background) or white (on a dark
// one) that reads on `background`: a theme's red is made darker on the program's light yellow
// and lighter on a dark theme's list.
GdkRGBA ReadableOn(GdkRGBA colour, const GdkRGBA& background) {
    const double toward =
        Luminance(background.red, background.green, background.blue) > 0.179 ? 0.0 : 1.0;
    const GdkRGBA start = colour;
    for (int step = 1; step <= 20 && Contrast(colour, background) < kHintContrast; ++step) {
        const double t = step / 20.0;
        colour.red = start.red + (toward - start.red) * t;
        colour.green = start.green + (toward - start.green) * t;
        colour.blue = start.blue + (toward - start.blue) * t;
    }
    colour.alpha = 1;
    return colour;
}

GdkRGBA ToRgba(COLORREF cr) {
    return GdkRGBA{(cr & 0xFF) / 255.0, ((cr >> 8) & 0xFF) / 255.0, ((cr >> 16) & 0xFF) / 255.0, 1};
}

COLORREF ToColorRef(const GdkRGBA& c) {
    const auto channel = [](double v) {
        return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return RGB(channel(c.red), channel(c.green), channel(c.blue));
}

wxString CssColour(const wxColour& colour) {
    return wxString::Format("#%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue());
}
} // namespace

// The tree view reads the rows through this model; nothing is copied per row into the view.
class ListRowsModel : public wxDataViewVirtualListModel {
public:
    explicit ListRowsModel(CListCtrl* list) : wxDataViewVirtualListModel(0), m_list(list) {}

    unsigned GetColumnCount() const override { return 1 + kMaxTextColumns; }
    wxString GetColumnType(unsigned col) const override {
        return col == kCheckColumn ? "bool" : "string";
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override {
        const CListCtrl::Row* r = RowAt(row);
        if (col == kCheckColumn) {
            value = r && r->checked;
        } else {
            const unsigned k = col - 1;
            value = (r && k < r->texts.size()) ? ToWx(r->texts[k]) : wxString();
        }
    }

    // Only a click in the check column writes: the user's own check.
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned col) override {
        CListCtrl::Row* r = RowAt(row);
        if (!r || col != kCheckColumn)
            return false;
        r->checked = value.GetBool();
        RowChanged(row); // the row's accessible state follows, not only its drawing
        return true;
    }

    bool GetAttrByRow(unsigned row, unsigned col, wxDataViewItemAttr& attr) const override {
        if (!m_list || col == kCheckColumn || row >= m_list->m_rows.size())
            return false;
        const bool hinted = !m_list->m_rows[row].hint.IsEmpty();
        if (m_list->m_textBkColor == kThemeColour && !hinted)
            return false;
        // GTK keeps these colours off selected rows, which show the theme's selection.
        if (m_list->m_textBkColor != kThemeColour) {
            attr.SetBackgroundColour(ToColour(m_list->m_textBkColor));
            attr.SetColour(TextColourOn(m_list->m_textBkColor));
        }
        if (hinted)
            attr.SetColour(ToColour(m_list->GetHintColor()));
        return true;
    }

    CListCtrl* m_list; // null once the list has let go of its view

private:
    CListCtrl::Row* RowAt(unsigned row) const {
        return (m_list && row < m_list->m_rows.size()) ? &m_list->m_rows[row] : nullptr;
    }
};

// The parts only GTK offers: a double click anywhere, tool tips for cut texts, grid lines,
// a cursor that does not select, typing to find a row.
struct ListGtk {
    static GtkTreeView* Tree(const CListCtrl* list) {
        return GTK_TREE_VIEW(list->GetView()->GtkGetTreeView());
    }

    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* list = static_cast<CListCtrl*>(data);
        if (event->type == GDK_2BUTTON_PRESS && event->button == 1 && list->GetView()) {
            // After the click is done with, since the handler may open a modal dialog. The
            // model lives as long as the view and knows whether the list still does.
            ListRowsModel* model = list->m_pModel;
            list->GetView()->CallAfter([model] {
                if (model->m_list)
                    model->m_list->Notify(NM_DBLCLK);
            });
        }
        return FALSE;
    }

    static void SearchFirstTextColumn(GtkTreeView* tree) {
        gtk_tree_view_set_search_column(tree, kCheckColumn + 1); // the program's column 0
    }
    static void OnModelSet(GtkTreeView* tree, GParamSpec*, gpointer) {
        SearchFirstTextColumn(tree);
    }
    // The accessibility layer drops every cell's accessible object when the view is given its
    // model again, as the toolkit does on every refill and reordering: the hints are given to
    // the new ones. (Connected after the layer's own handler.)
    static void OnModelSetDescribe(GtkTreeView*, GParamSpec*, gpointer data) {
        static_cast<CListCtrl*>(data)->DescribeHintedRows();
    }
    static void OnStyleUpdated(GtkWidget*, gpointer data) {
        static_cast<CListCtrl*>(data)->m_hintColorValid = false;
    }

    // Typing in the list opens GTK's search box. Its default place, under the list, covers the
    // dialog's buttons: it goes over the list's top right corner instead, inside the screen.
    static void PlaceSearchBox(GtkTreeView* tree, GtkWidget* box, gpointer) {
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

    static gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard,
                                   GtkTooltip* tooltip, gpointer data) {
        auto* list = static_cast<CListCtrl*>(data);
        if (!list->GetView())
            return FALSE;
        GtkTreeView* tree = GTK_TREE_VIEW(widget);
        GtkTreePath* path = nullptr;
        if (!gtk_tree_view_get_tooltip_context(tree, &x, &y, keyboard, nullptr, &path, nullptr))
            return FALSE;
        GtkTreeViewColumn* gtkColumn = nullptr;
        gboolean shown = FALSE;
        if (gtk_tree_view_get_path_at_pos(tree, x, y, nullptr, &gtkColumn, nullptr, nullptr) &&
            gtkColumn) {
            const wxDataViewColumn* column = list->GetView()->GTKColumnToWX(gtkColumn);
            const int row = gtk_tree_path_get_indices(path)[0];
            const unsigned col = column ? column->GetModelColumn() : kCheckColumn;
            wxString tip;
            if (col != kCheckColumn && row >= 0 && row < list->GetItemCount() &&
                (list->m_dwExStyle & LVS_EX_INFOTIP)) {
                const wxString text = ToWx(list->GetItemText(row, static_cast<int>(col - 1)));
                PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
                int width = 0;
                pango_layout_get_pixel_size(layout, &width, nullptr);
                g_object_unref(layout);
                if (width + 8 > gtk_tree_view_column_get_width(gtkColumn))
                    tip = text;
            }
            // A hinted row says its hint wherever the pointer rests on it.
            if (row >= 0 && row < list->GetItemCount() && !list->m_rows[row].hint.IsEmpty())
                tip += (tip.empty() ? "" : "\n") + ToWx(list->m_rows[row].hint);
            if (!tip.empty()) {
                gtk_tooltip_set_text(tooltip, tip.utf8_str());
                gtk_tree_view_set_tooltip_cell(tree, tooltip, path, gtkColumn, nullptr);
                shown = TRUE;
            }
        }
        gtk_tree_path_free(path);
        return shown;
    }
};

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl() { Detach(); }

wxDataViewCtrl* CListCtrl::GetView() const { return dynamic_cast<wxDataViewCtrl*>(m_pWnd); }

void CListCtrl::PreSubclassWindow() {
    wxDataViewCtrl* view = GetView();
    if (!view)
        return;
    m_pModel = new ListRowsModel(this);
    view->AssociateModel(m_pModel);
    m_pModel->DecRef(); // the view holds it now
    view->Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, [model = m_pModel](wxDataViewEvent&) {
        if (model->m_list)
            model->m_list->Notify(LVN_COLUMNCLICK);
    });
    GtkWidget* tree = view->GtkGetTreeView();
    // Typing finds rows by the program's column 0. Left alone, GTK searches the first model
    // column, the check marks, and finds nothing; it goes back to that column whenever the
    // view is given its model again, as the toolkit does on every refill.
    ListGtk::SearchFirstTextColumn(GTK_TREE_VIEW(tree));
    g_signal_connect(tree, "notify::model", G_CALLBACK(ListGtk::OnModelSet), nullptr);
    g_signal_connect_after(tree, "notify::model", G_CALLBACK(ListGtk::OnModelSetDescribe), this);
    g_signal_connect(tree, "style-updated", G_CALLBACK(ListGtk::OnStyleUpdated), this);
    gtk_tree_view_set_search_position_func(GTK_TREE_VIEW(tree), ListGtk::PlaceSearchBox, nullptr,
                                           nullptr);
    g_signal_connect(tree, "button-press-event", G_CALLBACK(ListGtk::OnButtonPress), this);
    gtk_widget_set_has_tooltip(tree, TRUE);
    g_signal_connect(tree, "query-tooltip", G_CALLBACK(ListGtk::OnQueryTooltip), this);
}

void CListCtrl::Detach() {
    if (wxDataViewCtrl* view = GetView())
        g_signal_handlers_disconnect_by_data(view->GtkGetTreeView(), this);
    if (m_pModel)
        m_pModel->m_list = nullptr;
    m_pModel = nullptr;
    CWnd::Detach();
}

void CListCtrl::Notify(int code) {
    if (!m_pParent)
        return;
    NMHDR header{this, static_cast<UINT_PTR>(m_nID), code};
    m_pParent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(m_nID),
                           reinterpret_cast<LPARAM>(&header));
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    const DWORD old = m_dwExStyle;
    m_dwExStyle = dwNewStyle;
    if (!GetView())
        return old;
    gtk_tree_view_set_grid_lines(ListGtk::Tree(this), (dwNewStyle & LVS_EX_GRIDLINES)
                                                          ? GTK_TREE_VIEW_GRID_LINES_BOTH
                                                          : GTK_TREE_VIEW_GRID_LINES_NONE);
    if ((dwNewStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        AddCheckColumn();
    return old;
}

void CListCtrl::AddCheckColumn() {
    auto* renderer = new wxDataViewToggleRenderer("bool", wxDATAVIEW_CELL_ACTIVATABLE);
    auto* column = new wxDataViewColumn(wxString(), renderer, kCheckColumn, 28, wxALIGN_CENTER, 0);
    GetView()->PrependColumn(column);
}

int CListCtrl::InsertColumn(int nCol, const char* lpszColumnHeading, int /*nFormat*/, int nWidth) {
    // Columns are added at the end, which is all the program does.
    m_columns.push_back({lpszColumnHeading, nWidth < 0 ? 100 : nWidth});
    const int index = static_cast<int>(m_columns.size()) - 1;
    if (GetView())
        AddTextColumn(index);
    return nCol < index ? nCol : index;
}

void CListCtrl::AddTextColumn(int nCol) {
    const Column& c = m_columns[nCol];
    auto* renderer = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
    renderer->EnableEllipsize(wxELLIPSIZE_END);
    GetView()->AppendColumn(new wxDataViewColumn(ToWx(c.heading), renderer, 1 + nCol, c.width,
                                                 wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE));
}

BOOL CListCtrl::SetBkColor(COLORREF cr) {
    if (!GetView())
        return FALSE;
    // The whole list, empty space included, with a text colour that reads on it; selected rows
    // keep the theme's colours.
    GtkCssProvider* css = gtk_css_provider_new();
    const wxString rule =
        wxString::Format("treeview.view:not(:selected) { background-color: %s; color: %s; }",
                         CssColour(ToColour(cr)), CssColour(TextColourOn(cr)));
    gtk_css_provider_load_from_data(css, rule.utf8_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(ListGtk::Tree(this))),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return TRUE;
}

BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    m_textBkColor = cr;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    m_rows.clear();
    m_rowOfDataValid = false;
    if (m_pModel)
        m_pModel->Reset(0);
    if (wxDataViewCtrl* view = GetView())
        view->UnselectAll();
    return TRUE;
}

int CListCtrl::InsertItem(int nItem, const char* lpszItem) {
    const int count = GetItemCount();
    const int at = (nItem < 0 || nItem > count) ? count : nItem;
    Row row;
    row.texts.resize(std::max<std::size_t>(m_columns.size(), 1));
    row.texts[0] = lpszItem;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_rowOfDataValid = false;
    if (m_pModel) {
        if (at == count)
            m_pModel->RowAppended();
        else
            m_pModel->RowInserted(static_cast<unsigned>(at));
        if (count == 0)
            ResetCursorWithoutSelecting();
    }
    return at;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* lpszText) {
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0)
        return FALSE;
    std::vector<CString>& texts = m_rows[nItem].texts;
    if (static_cast<std::size_t>(nSubItem) >= texts.size())
        texts.resize(nSubItem + 1);
    texts[nSubItem] = lpszText;
    if (m_pModel)
        m_pModel->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_rows[nItem].data = dwData;
    m_rowOfDataValid = false;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    return (nItem >= 0 && nItem < GetItemCount()) ? m_rows[nItem].data : 0;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0 ||
        static_cast<std::size_t>(nSubItem) >= m_rows[nItem].texts.size())
        return {};
    return m_rows[nItem].texts[nSubItem];
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    const wxDataViewCtrl* view = GetView();
    if (!(nFlags & LVNI_SELECTED) || !view || !m_pModel)
        return -1;
    wxDataViewItemArray selected;
    view->GetSelections(selected);
    int first = -1;
    for (const wxDataViewItem& item : selected) {
        const int row = static_cast<int>(m_pModel->GetRow(item));
        if (row > nItem && row < GetItemCount() && (first < 0 || row < first))
            first = row;
    }
    return first;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_rows[nItem].checked = fCheck != FALSE;
    if (m_pModel)
        m_pModel->RowChanged(static_cast<unsigned>(nItem)); // also tells the accessibility layer
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const {
    return nItem >= 0 && nItem < GetItemCount() && m_rows[nItem].checked;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    const int selected = GetNextItem(-1, LVNI_SELECTED);
    // The rows stay where they are while the comparison runs, so it can look them up.
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pfnCompare(static_cast<LPARAM>(m_rows[a].data), static_cast<LPARAM>(m_rows[b].data),
                          static_cast<LPARAM>(dwData)) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    int newSelected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == selected)
            newSelected = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    m_rowOfDataValid = false;
    if (m_pModel) {
        m_pModel->Reset(static_cast<unsigned>(m_rows.size()));
        ResetCursorWithoutSelecting();
        if (newSelected >= 0)
            GetView()->Select(m_pModel->GetItem(static_cast<unsigned>(newSelected)));
    }
    return TRUE;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const {
    if (!pFindInfo || !(pFindInfo->flags & LVFI_PARAM))
        return -1;
    if (!m_rowOfDataValid) {
        m_rowOfData.clear();
        for (int i = GetItemCount() - 1; i >= 0; --i) // the first row wins
            m_rowOfData[m_rows[i].data] = i;
        m_rowOfDataValid = true;
    }
    const auto it = m_rowOfData.find(static_cast<DWORD_PTR>(pFindInfo->lParam));
    if (it == m_rowOfData.end())
        return -1;
    if (it->second > nStart)
        return it->second;
    for (int i = nStart + 1; i < GetItemCount(); ++i) // rare: a later duplicate
        if (m_rows[i].data == static_cast<DWORD_PTR>(pFindInfo->lParam))
            return i;
    return -1;
}

// GTK's tree view selects the cursor row when it gets the focus and has no cursor yet: give it
// a cursor on the first row and select nothing.
void CListCtrl::ResetCursorWithoutSelecting() {
    wxDataViewCtrl* view = GetView();
    if (!view || m_rows.empty())
        return;
    wxDataViewCtrl::SelectionEventsSuppressor quiet(view);
    GtkTreeView* tree = ListGtk::Tree(this);
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(tree, first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree));
}

BOOL CListCtrl::SetItemHint(int nItem, const char* lpszHint) {
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    CString& hint = m_rows[nItem].hint;
    const bool described = !hint.IsEmpty();
    hint = lpszHint;
    if (m_pModel)
        m_pModel->RowChanged(static_cast<unsigned>(nItem));
    if (described || !hint.IsEmpty())
        DescribeRow(nItem);
    return TRUE;
}

CString CListCtrl::GetItemHint(int nItem) const {
    return (nItem >= 0 && nItem < GetItemCount()) ? m_rows[nItem].hint : CString();
}

// The theme's colour for errors (red in GTK's own themes), made to read on the rows'
// background: the program's colour where it set one, else the theme's for a list.
COLORREF CListCtrl::GetHintColor() const {
    if (m_hintColorValid)
        return m_hintColor;
    GdkRGBA error{0.8, 0, 0, 1};
    GdkRGBA background{1, 1, 1, 1};
    if (GetView()) {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(ListGtk::Tree(this)));
        gtk_style_context_lookup_color(style, "error_color", &error);
        if (m_textBkColor != kThemeColour) {
            background = ToRgba(m_textBkColor);
        } else {
            GdkRGBA* drawn = nullptr;
            gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color",
                                  &drawn, nullptr);
            if (drawn && drawn->alpha > 0.5)
                background = *drawn;
            else
                gtk_style_context_lookup_color(style, "theme_base_color", &background);
            if (drawn)
                gdk_rgba_free(drawn);
        }
    } else if (m_textBkColor != kThemeColour) {
        background = ToRgba(m_textBkColor);
    }
    m_hintColor = ToColorRef(ReadableOn(error, background));
    m_hintColorValid = GetView() != nullptr;
    return m_hintColor;
}

// GTK's tree view owns an accessible object for each cell it has been asked for, as long as
// the cell's row stays in the view: the hint is set on each of them as its description.
void CListCtrl::DescribeRow(int nItem) {
    if (!GetView() || nItem < 0 || nItem >= GetItemCount())
        return;
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(ListGtk::Tree(this)));
    if (!ATK_IS_TABLE(table))
        return;
    const CString& hint = m_rows[nItem].hint;
    const int columns = atk_table_get_n_columns(ATK_TABLE(table));
    for (int c = 0; c < columns; ++c) {
        if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), nItem, c)) {
            atk_object_set_description(cell, ToWx(hint).utf8_str());
            g_object_unref(cell);
        }
    }
}

void CListCtrl::DescribeHintedRows() {
    for (int i = 0; i < GetItemCount(); ++i)
        if (!m_rows[i].hint.IsEmpty())
            DescribeRow(i);
}
