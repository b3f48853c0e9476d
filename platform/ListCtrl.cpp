#include "platform/ListCtrl.h"

#include "framework/WxBridge.h"

#include <wx/dataview.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {
constexpr unsigned kCheckColumn = 0; // model column of the check state; texts follow
constexpr unsigned kMaxTextColumns = 16;
constexpr COLORREF kThemeColour = 0xFFFFFFFF;

wxColour ToColour(COLORREF cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

double Luminance(double r, double g, double b) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// Above this luminance a background is light: black contrasts with it at least as much as
// white does.
constexpr double kLightLuminance = 0.179;

bool IsLight(COLORREF cr) {
    return Luminance((cr & 0xFF) / 255.0, ((cr >> 8) & 0xFF) / 255.0, ((cr >> 16) & 0xFF) / 255.0) >
           kLightLuminance;
}

// The text colour that reads on a background the program chose: the theme's text colour
// would be white on a light background under a dark theme. Black on light backgrounds (the
// window text of a light theme), white on dark ones.
wxColour TextColourOn(COLORREF cr) { return IsLight(cr) ? *wxBLACK : *wxWHITE; }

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
        Luminance(background.red, background.green, background.blue) > kLightLuminance ? 0.0 : 1.0;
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

struct CListCtrl::Impl {
    explicit Impl(CListCtrl& owner) : list(owner) {}

    struct Column {
        CString heading;
        int width;
    };
    struct Row {
        std::vector<CString> texts;
        DWORD_PTR data = 0;
        bool checked = false;
        CString hint;
    };
    class RowsModel;

    bool HasRow(int nItem) const { return nItem >= 0 && nItem < static_cast<int>(rows.size()); }
    GtkTreeView* Tree() const { return GTK_TREE_VIEW(list.GetView()->GtkGetTreeView()); }
    void AddTextColumn(int nCol);
    void AddCheckColumn();
    void ResetCursorWithoutSelecting();
    void Notify(int code);
    void DescribeRow(int nItem);
    void DescribeHintedRows();

    // GTK's signals, with the Impl as their data.
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data);
    static void OnModelSet(GtkTreeView* tree, GParamSpec*, gpointer);
    static void OnModelSetDescribe(GtkTreeView*, GParamSpec*, gpointer data);
    static void OnStyleUpdated(GtkWidget*, gpointer data);
    static void PlaceSearchBox(GtkTreeView* tree, GtkWidget* box, gpointer);
    static gboolean OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard,
                                   GtkTooltip* tooltip, gpointer data);
    static void SearchFirstTextColumn(GtkTreeView* tree) {
        gtk_tree_view_set_search_column(tree, kCheckColumn + 1); // the program's column 0
    }

    CListCtrl& list;
    std::vector<Column> columns;
    std::vector<Row> rows;
    COLORREF textBkColor = kThemeColour;
    wxColour textColor;         // the text colour that reads on textBkColor, chosen with it
    RowsModel* model = nullptr; // owned by the view; null once the list has let go of the view
    std::unordered_map<DWORD_PTR, int> rowOfData; // filled on demand by FindItem
    bool rowOfDataValid = false;
    COLORREF hintColor = 0;
    bool hintColorValid = false; // until the theme changes
};

// The tree view reads the rows through this model; nothing is copied per row into the view.
class CListCtrl::Impl::RowsModel : public wxDataViewVirtualListModel {
public:
    explicit RowsModel(Impl* impl) : wxDataViewVirtualListModel(0), m_impl(impl) {}

    unsigned GetColumnCount() const override { return 1 + kMaxTextColumns; }
    wxString GetColumnType(unsigned col) const override {
        return col == kCheckColumn ? "bool" : "string";
    }

    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override {
        const Row* r = RowAt(row);
        if (col == kCheckColumn) {
            value = r && r->checked;
        } else {
            const unsigned k = col - 1;
            value = (r && k < r->texts.size()) ? ToWx(r->texts[k]) : wxString();
        }
    }

    // Only a click in the check column writes: the user's own check.
    bool SetValueByRow(const wxVariant& value, unsigned row, unsigned col) override {
        Row* r = RowAt(row);
        if (!r || col != kCheckColumn)
            return false;
        r->checked = value.GetBool();
        RowChanged(row); // the row's accessible state follows, not only its drawing
        return true;
    }

    bool GetAttrByRow(unsigned row, unsigned col, wxDataViewItemAttr& attr) const override {
        const Row* r = RowAt(row);
        if (!r || col == kCheckColumn)
            return false;
        const bool hinted = !r->hint.IsEmpty();
        if (m_impl->textBkColor == kThemeColour && !hinted)
            return false;
        // GTK keeps these colours off selected rows, which show the theme's selection.
        if (m_impl->textBkColor != kThemeColour) {
            attr.SetBackgroundColour(ToColour(m_impl->textBkColor));
            attr.SetColour(m_impl->textColor);
        }
        if (hinted)
            attr.SetColour(ToColour(m_impl->list.GetHintColor()));
        return true;
    }

    Impl* m_impl; // null once the list has let go of its view

private:
    Row* RowAt(unsigned row) const {
        return (m_impl && row < m_impl->rows.size()) ? &m_impl->rows[row] : nullptr;
    }
};

// The parts only GTK offers: a double click anywhere, tool tips for cut texts, grid lines,
// a cursor that does not select, typing to find a row.

gboolean CListCtrl::Impl::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1 && impl->list.GetView()) {
        // After the click is done with, since the handler may open a modal dialog. The
        // model lives as long as the view and knows whether the list still does.
        RowsModel* model = impl->model;
        impl->list.GetView()->CallAfter([model] {
            if (model->m_impl)
                model->m_impl->Notify(NM_DBLCLK);
        });
    }
    return FALSE;
}

void CListCtrl::Impl::OnModelSet(GtkTreeView* tree, GParamSpec*, gpointer) {
    SearchFirstTextColumn(tree);
}

// The accessibility layer drops every cell's accessible object when the view is given its
// model again, as the toolkit does on every refill and reordering: the hints are given to
// the new ones. (Connected after the layer's own handler.)
void CListCtrl::Impl::OnModelSetDescribe(GtkTreeView*, GParamSpec*, gpointer data) {
    static_cast<Impl*>(data)->DescribeHintedRows();
}

void CListCtrl::Impl::OnStyleUpdated(GtkWidget*, gpointer data) {
    static_cast<Impl*>(data)->hintColorValid = false;
}

// Typing in the list opens GTK's search box. Its default place, under the list, covers the
// dialog's buttons: it goes over the list's top right corner instead, inside the screen.
void CListCtrl::Impl::PlaceSearchBox(GtkTreeView* tree, GtkWidget* box, gpointer) {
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

gboolean CListCtrl::Impl::OnQueryTooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard,
                                         GtkTooltip* tooltip, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const CListCtrl& list = impl->list;
    if (!list.GetView())
        return FALSE;
    GtkTreeView* tree = GTK_TREE_VIEW(widget);
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_tooltip_context(tree, &x, &y, keyboard, nullptr, &path, nullptr))
        return FALSE;
    GtkTreeViewColumn* gtkColumn = nullptr;
    gboolean shown = FALSE;
    if (gtk_tree_view_get_path_at_pos(tree, x, y, nullptr, &gtkColumn, nullptr, nullptr) &&
        gtkColumn) {
        const wxDataViewColumn* column = list.GetView()->GTKColumnToWX(gtkColumn);
        const int row = gtk_tree_path_get_indices(path)[0];
        const unsigned col = column ? column->GetModelColumn() : kCheckColumn;
        wxString tip;
        if (col != kCheckColumn && impl->HasRow(row) &&
            (list.GetExtendedStyle() & LVS_EX_INFOTIP)) {
            const wxString text = ToWx(list.GetItemText(row, static_cast<int>(col - 1)));
            PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
            int width = 0;
            pango_layout_get_pixel_size(layout, &width, nullptr);
            g_object_unref(layout);
            if (width + 8 > gtk_tree_view_column_get_width(gtkColumn))
                tip = text;
        }
        // A hinted row says its hint wherever the pointer rests on it.
        if (impl->HasRow(row) && !impl->rows[row].hint.IsEmpty())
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

CListCtrl::CListCtrl() : m_pImpl(std::make_unique<Impl>(*this)) {}

CListCtrl::~CListCtrl() { Detach(); }

wxDataViewCtrl* CListCtrl::GetView() const { return dynamic_cast<wxDataViewCtrl*>(m_pWnd); }

void CListCtrl::PreSubclassWindow() {
    wxDataViewCtrl* view = GetView();
    if (!view)
        return;
    Impl* impl = m_pImpl.get();
    impl->model = new Impl::RowsModel(impl);
    view->AssociateModel(impl->model);
    impl->model->DecRef(); // the view holds it now
    view->Bind(wxEVT_DATAVIEW_COLUMN_HEADER_CLICK, [model = impl->model](wxDataViewEvent&) {
        if (model->m_impl)
            model->m_impl->Notify(LVN_COLUMNCLICK);
    });
    GtkWidget* tree = view->GtkGetTreeView();
    // Typing finds rows by the program's column 0. Left alone, GTK searches the first model
    // column, the check marks, and finds nothing; it goes back to that column whenever the
    // view is given its model again, as the toolkit does on every refill.
    Impl::SearchFirstTextColumn(GTK_TREE_VIEW(tree));
    g_signal_connect(tree, "notify::model", G_CALLBACK(Impl::OnModelSet), nullptr);
    g_signal_connect_after(tree, "notify::model", G_CALLBACK(Impl::OnModelSetDescribe), impl);
    g_signal_connect(tree, "style-updated", G_CALLBACK(Impl::OnStyleUpdated), impl);
    gtk_tree_view_set_search_position_func(GTK_TREE_VIEW(tree), Impl::PlaceSearchBox, nullptr,
                                           nullptr);
    g_signal_connect(tree, "button-press-event", G_CALLBACK(Impl::OnButtonPress), impl);
    gtk_widget_set_has_tooltip(tree, TRUE);
    g_signal_connect(tree, "query-tooltip", G_CALLBACK(Impl::OnQueryTooltip), impl);
}

void CListCtrl::Detach() {
    if (wxDataViewCtrl* view = GetView())
        g_signal_handlers_disconnect_by_data(view->GtkGetTreeView(), m_pImpl.get());
    if (m_pImpl->model)
        m_pImpl->model->m_impl = nullptr;
    m_pImpl->model = nullptr;
    CWnd::Detach();
}

// Without a parent the notification is dropped. The header is a local, so its address is good only
// until this returns.
void CListCtrl::Impl::Notify(int code) {
    if (!list.m_pParent)
        return;
    NMHDR header{&list, static_cast<UINT_PTR>(list.m_nID), code};
    list.m_pParent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(list.m_nID),
                                reinterpret_cast<LPARAM>(&header));
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
    const DWORD old = m_dwExStyle;
    m_dwExStyle = dwNewStyle;
    if (!GetView())
        return old;
    gtk_tree_view_set_grid_lines(m_pImpl->Tree(), (dwNewStyle & LVS_EX_GRIDLINES)
                                                      ? GTK_TREE_VIEW_GRID_LINES_BOTH
                                                      : GTK_TREE_VIEW_GRID_LINES_NONE);
    if ((dwNewStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        m_pImpl->AddCheckColumn();
    return old;
}

void CListCtrl::Impl::AddCheckColumn() {
    auto* renderer = new wxDataViewToggleRenderer("bool", wxDATAVIEW_CELL_ACTIVATABLE);
    auto* column = new wxDataViewColumn(wxString(), renderer, kCheckColumn, 28, wxALIGN_CENTER, 0);
    list.GetView()->PrependColumn(column);
}

int CListCtrl::InsertColumn(int nCol, const char* lpszColumnHeading, int /*nFormat*/, int nWidth) {
    // Columns are added at the end, which is all the program does.
    m_pImpl->columns.push_back({lpszColumnHeading, nWidth < 0 ? 100 : nWidth});
    const int index = static_cast<int>(m_pImpl->columns.size()) - 1;
    if (GetView())
        m_pImpl->AddTextColumn(index);
    return nCol < index ? nCol : index;
}

void CListCtrl::Impl::AddTextColumn(int nCol) {
    const Column& c = columns[nCol];
    auto* renderer = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
    renderer->EnableEllipsize(wxELLIPSIZE_END);
    list.GetView()->AppendColumn(new wxDataViewColumn(ToWx(c.heading), renderer, 1 + nCol, c.width,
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
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(m_pImpl->Tree())),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return TRUE;
}

BOOL CListCtrl::SetTextBkColor(COLORREF cr) {
    m_pImpl->textBkColor = cr;
    m_pImpl->textColor = TextColourOn(cr);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    m_pImpl->rows.clear();
    m_pImpl->rowOfDataValid = false;
    if (m_pImpl->model)
        m_pImpl->model->Reset(0);
    if (wxDataViewCtrl* view = GetView())
        view->UnselectAll();
    return TRUE;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(m_pImpl->rows.size()); }

int CListCtrl::InsertItem(int nItem, const char* lpszItem) {
    const int count = GetItemCount();
    const int at = (nItem < 0 || nItem > count) ? count : nItem;
    Impl::Row row;
    row.texts.resize(std::max<std::size_t>(m_pImpl->columns.size(), 1));
    row.texts[0] = lpszItem;
    m_pImpl->rows.insert(m_pImpl->rows.begin() + at, std::move(row));
    m_pImpl->rowOfDataValid = false;
    if (m_pImpl->model) {
        if (at == count)
            m_pImpl->model->RowAppended();
        else
            m_pImpl->model->RowInserted(static_cast<unsigned>(at));
        if (count == 0)
            m_pImpl->ResetCursorWithoutSelecting();
    }
    return at;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* lpszText) {
    if (!m_pImpl->HasRow(nItem) || nSubItem < 0)
        return FALSE;
    std::vector<CString>& texts = m_pImpl->rows[nItem].texts;
    if (static_cast<std::size_t>(nSubItem) >= texts.size())
        texts.resize(nSubItem + 1);
    texts[nSubItem] = lpszText;
    if (m_pImpl->model)
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
    if (!m_pImpl->HasRow(nItem))
        return FALSE;
    m_pImpl->rows[nItem].data = dwData;
    m_pImpl->rowOfDataValid = false;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
    return m_pImpl->HasRow(nItem) ? m_pImpl->rows[nItem].data : 0;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    if (!m_pImpl->HasRow(nItem) || nSubItem < 0 ||
        static_cast<std::size_t>(nSubItem) >= m_pImpl->rows[nItem].texts.size())
        return {};
    return m_pImpl->rows[nItem].texts[nSubItem];
}

// Gives the lowest selected row after nItem, or -1; start with -1 and pass each result back in to
// walk the selection. Flags without LVNI_SELECTED find nothing.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
    const wxDataViewCtrl* view = GetView();
    if (!(nFlags & LVNI_SELECTED) || !view || !m_pImpl->model)
        return -1;
    wxDataViewItemArray selected;
    view->GetSelections(selected);
    int first = -1;
    // The selection's order is not relied on. With rows 7, 2 and 5 selected and nItem 2, first
    // becomes 7, row 2 is passed over, and 5 replaces 7.
    for (const wxDataViewItem& item : selected) {
        const int row = static_cast<int>(m_pImpl->model->GetRow(item));
        if (row > nItem && row < GetItemCount() && (first < 0 || row < first))
            first = row;
    }
    return first;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
    if (!m_pImpl->HasRow(nItem))
        return FALSE;
    m_pImpl->rows[nItem].checked = fCheck != FALSE;
    if (m_pImpl->model) // also tells the accessibility layer
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const {
    return m_pImpl->HasRow(nItem) && m_pImpl->rows[nItem].checked;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    const int selected = GetNextItem(-1, LVNI_SELECTED);
    std::vector<Impl::Row>& rows = m_pImpl->rows;
    // The rows stay where they are while the comparison runs, so it can look them up.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pfnCompare(static_cast<LPARAM>(rows[a].data), static_cast<LPARAM>(rows[b].data),
                          static_cast<LPARAM>(dwData)) < 0;
    });
    std::vector<Impl::Row> sorted;
    sorted.reserve(rows.size());
    int newSelected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == selected)
            newSelected = static_cast<int>(i);
        sorted.push_back(std::move(rows[order[i]]));
    }
    rows = std::move(sorted);
    m_pImpl->rowOfDataValid = false;
    if (Impl::RowsModel* model = m_pImpl->model) {
        model->Reset(static_cast<unsigned>(rows.size()));
        m_pImpl->ResetCursorWithoutSelecting();
        if (newSelected >= 0)
            GetView()->Select(model->GetItem(static_cast<unsigned>(newSelected)));
    }
    return TRUE;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const {
    if (!pFindInfo || !(pFindInfo->flags & LVFI_PARAM))
        return -1;
    const std::vector<Impl::Row>& rows = m_pImpl->rows;
    if (!m_pImpl->rowOfDataValid) {
        m_pImpl->rowOfData.clear();
        for (int i = GetItemCount() - 1; i >= 0; --i) // the first row wins
            m_pImpl->rowOfData[rows[i].data] = i;
        m_pImpl->rowOfDataValid = true;
    }
    const auto it = m_pImpl->rowOfData.find(static_cast<DWORD_PTR>(pFindInfo->lParam));
    if (it == m_pImpl->rowOfData.end())
        return -1;
    if (it->second > nStart)
        return it->second;
    for (int i = nStart + 1; i < GetItemCount(); ++i) // rare: a later duplicate
        if (rows[i].data == static_cast<DWORD_PTR>(pFindInfo->lParam))
            return i;
    return -1;
}

// GTK's tree view selects the cursor row when it gets the focus and has no cursor yet: give it
// a cursor on the first row and select nothing.
void CListCtrl::Impl::ResetCursorWithoutSelecting() {
    wxDataViewCtrl* view = list.GetView();
    if (!view || rows.empty())
        return;
    wxDataViewCtrl::SelectionEventsSuppressor quiet(view);
    GtkTreeView* tree = Tree();
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(tree, first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree));
}

BOOL CListCtrl::SetItemHint(int nItem, const char* lpszHint) {
    if (!m_pImpl->HasRow(nItem))
        return FALSE;
    CString& hint = m_pImpl->rows[nItem].hint;
    const bool described = !hint.IsEmpty();
    hint = lpszHint;
    if (m_pImpl->model)
        m_pImpl->model->RowChanged(static_cast<unsigned>(nItem));
    if (described || !hint.IsEmpty())
        m_pImpl->DescribeRow(nItem);
    return TRUE;
}

CString CListCtrl::GetItemHint(int nItem) const {
    return m_pImpl->HasRow(nItem) ? m_pImpl->rows[nItem].hint : CString();
}

// The theme's colour for errors (red in GTK's own themes), made to read on the rows'
// background: the program's colour where it set one, else the theme's for a list.
COLORREF CListCtrl::GetHintColor() const {
    Impl& impl = *m_pImpl;
    if (impl.hintColorValid)
        return impl.hintColor;
    GdkRGBA error{0.8, 0, 0, 1};
    GdkRGBA background{1, 1, 1, 1};
    if (GetView()) {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(impl.Tree()));
        gtk_style_context_lookup_color(style, "error_color", &error);
        if (impl.textBkColor != kThemeColour) {
            background = ToRgba(impl.textBkColor);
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
    } else if (impl.textBkColor != kThemeColour) {
        background = ToRgba(impl.textBkColor);
    }
    impl.hintColor = ToColorRef(ReadableOn(error, background));
    impl.hintColorValid = GetView() != nullptr;
    return impl.hintColor;
}

// GTK's tree view owns an accessible object for each cell it has been asked for, as long as
// the cell's row stays in the view: the hint is set on each of them as its description.
void CListCtrl::Impl::DescribeRow(int nItem) {
    if (!list.GetView() || !HasRow(nItem))
        return;
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(Tree()));
    if (!ATK_IS_TABLE(table))
        return;
    const CString& hint = rows[nItem].hint;
    const int nColumns = atk_table_get_n_columns(ATK_TABLE(table));
    for (int c = 0; c < nColumns; ++c) {
        if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), nItem, c)) {
            atk_object_set_description(cell, ToWx(hint).utf8_str());
            g_object_unref(cell);
        }
    }
}

void CListCtrl::Impl::DescribeHintedRows() {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (!rows[i].hint.IsEmpty())
            DescribeRow(i);
}
