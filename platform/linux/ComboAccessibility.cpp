// What a screen reader reads of the process chooser's choice.
//
// The chooser opens as a scrolled list (ComboBox.cpp says why). GTK's combo box then answers a
// screen reader asking for its choice with a cell of that list's table, counted as if the
// table had no header row: the cell of the entry before the chosen one, in a table that is not
// on the screen. So a new choice was read as "not selected", with no text and no position.
//
// Our combo boxes answer with an entry of their own instead: a menu of their entries beside
// GTK's list (the combo box's second child, never shown), each entry a menu item that knows
// its text and its position, as GTK's menu-style combo box gives them. An entry is made when
// a screen reader asks for it and kept, so that it is the same object when asked again, until
// the entries change.
#include "platform/linux/ComboAccessibility.h"

#include <gtk/gtk-a11y.h>

#include <string>
#include <vector>

namespace {

constexpr char kChooserKey[] = "kovalin-chooser";

struct ChooserEntry {
    AtkObject parent;
    GtkWidget* combo; // weak: the chooser drops its entries before the combo box goes
    int index;
    std::string* name;
};
struct ChooserEntryClass {
    AtkObjectClass parentClass;
};

struct ChooserMenu {
    AtkObject parent;
    GtkWidget* combo;
    std::vector<AtkObject*>* entries; // made as asked for; null where not yet
};
struct ChooserMenuClass {
    AtkObjectClass parentClass;
};

GType ChooserEntryType();
GType ChooserMenuType();

ChooserMenu* MenuOf(GtkWidget* combo) {
    return static_cast<ChooserMenu*>(g_object_get_data(G_OBJECT(combo), kChooserKey));
}

int EntryCount(GtkWidget* combo) {
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

// ---- An entry ------------------------------------------------------------------------------

const gchar* EntryName(AtkObject* object) {
    auto* entry = reinterpret_cast<ChooserEntry*>(object);
    entry->name->clear();
    GtkTreeModel* model =
        entry->combo ? gtk_combo_box_get_model(GTK_COMBO_BOX(entry->combo)) : nullptr;
    GtkTreeIter iter;
    if (model && gtk_tree_model_iter_nth_child(model, &iter, nullptr, entry->index)) {
        // The column the combo box shows.
        const gint column = gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(entry->combo));
        gchar* text = nullptr;
        gtk_tree_model_get(model, &iter, column < 0 ? 0 : column, &text, -1);
        if (text)
            entry->name->assign(text);
        g_free(text);
    }
    return entry->name->c_str();
}

gint EntryIndexInParent(AtkObject* object) {
    return reinterpret_cast<ChooserEntry*>(object)->index;
}

AtkStateSet* EntryStates(AtkObject* object) {
    auto* entry = reinterpret_cast<ChooserEntry*>(object);
    AtkStateSet* states = atk_state_set_new();
    if (!entry->combo) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SELECTABLE})
        atk_state_set_add_state(states, state);
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(entry->combo)) == entry->index)
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    return states;
}

void EntryFinalize(GObject* object) {
    delete reinterpret_cast<ChooserEntry*>(object)->name;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void EntryClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = EntryName;
    atk->get_index_in_parent = EntryIndexInParent;
    atk->ref_state_set = EntryStates;
    G_OBJECT_CLASS(klass)->finalize = EntryFinalize;
}

void EntryInit(GTypeInstance* instance, gpointer) {
    auto* entry = reinterpret_cast<ChooserEntry*>(instance);
    entry->combo = nullptr;
    entry->index = -1;
    entry->name = new std::string;
}

GType ChooserEntryType() {
    static const GType type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "KovalinChooserEntry", sizeof(ChooserEntryClass), EntryClassInit,
        sizeof(ChooserEntry), EntryInit, GTypeFlags(0));
    return type;
}

// ---- The menu of entries -------------------------------------------------------------------

gint MenuChildCount(AtkObject* object) {
    auto* menu = reinterpret_cast<ChooserMenu*>(object);
    return menu->combo ? EntryCount(menu->combo) : 0;
}

AtkObject* MenuChild(AtkObject* object, gint i) {
    auto* menu = reinterpret_cast<ChooserMenu*>(object);
    if (!menu->combo || i < 0 || i >= EntryCount(menu->combo))
        return nullptr;
    std::vector<AtkObject*>& entries = *menu->entries;
    if (entries.size() <= static_cast<std::size_t>(i))
        entries.resize(static_cast<std::size_t>(i) + 1, nullptr);
    AtkObject*& made = entries[static_cast<std::size_t>(i)];
    if (!made) {
        made = ATK_OBJECT(g_object_new(ChooserEntryType(), nullptr));
        auto* entry = reinterpret_cast<ChooserEntry*>(made);
        entry->combo = menu->combo;
        entry->index = i;
        atk_object_set_role(made, ATK_ROLE_MENU_ITEM);
        atk_object_set_parent(made, object);
    }
    return ATK_OBJECT(g_object_ref(made));
}

gint MenuIndexInParent(AtkObject*) { return 1; } // after GTK's own list

AtkStateSet* MenuStates(AtkObject* object) {
    AtkStateSet* states = atk_state_set_new();
    if (!reinterpret_cast<ChooserMenu*>(object)->combo)
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
}

// The entries as they were are gone: each says so to whoever still holds it.
void DropEntries(ChooserMenu* menu) {
    for (AtkObject* made : *menu->entries) {
        if (!made)
            continue;
        reinterpret_cast<ChooserEntry*>(made)->combo = nullptr;
        atk_object_notify_state_change(made, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(made);
    }
    menu->entries->clear();
}

void MenuFinalize(GObject* object) {
    auto* menu = reinterpret_cast<ChooserMenu*>(object);
    DropEntries(menu);
    delete menu->entries;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void MenuClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = MenuChildCount;
    atk->ref_child = MenuChild;
    atk->get_index_in_parent = MenuIndexInParent;
    atk->ref_state_set = MenuStates;
    G_OBJECT_CLASS(klass)->finalize = MenuFinalize;
}

void MenuInit(GTypeInstance* instance, gpointer) {
    auto* menu = reinterpret_cast<ChooserMenu*>(instance);
    menu->combo = nullptr;
    menu->entries = new std::vector<AtkObject*>;
}

GType ChooserMenuType() {
    static const GType type = g_type_register_static_simple(
        ATK_TYPE_OBJECT, "KovalinChooserMenu", sizeof(ChooserMenuClass), MenuClassInit,
        sizeof(ChooserMenu), MenuInit, GTypeFlags(0));
    return type;
}

// ---- The combo box's own answers -----------------------------------------------------------

using ChildCountOf = gint (*)(AtkObject*);
using ChildOf = AtkObject* (*)(AtkObject*, gint);
using SelectionOf = AtkObject* (*)(AtkSelection*, gint);
ChildCountOf g_comboChildCount = nullptr;
ChildOf g_comboChild = nullptr;
SelectionOf g_comboSelection = nullptr;

ChooserMenu* MenuOfAccessible(AtkObject* accessible) {
    GtkWidget* combo = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    return combo ? MenuOf(combo) : nullptr;
}

gint ComboChildCount(AtkObject* accessible) {
    const gint count = g_comboChildCount(accessible);
    return MenuOfAccessible(accessible) ? count + 1 : count;
}

AtkObject* ComboChild(AtkObject* accessible, gint i) {
    ChooserMenu* menu = MenuOfAccessible(accessible);
    if (menu && i == g_comboChildCount(accessible))
        return ATK_OBJECT(g_object_ref(menu));
    return g_comboChild(accessible, i);
}

AtkObject* ComboSelection(AtkSelection* selection, gint i) {
    ChooserMenu* menu = MenuOfAccessible(ATK_OBJECT(selection));
    if (!menu)
        return g_comboSelection(selection, i);
    const gint active = gtk_combo_box_get_active(GTK_COMBO_BOX(menu->combo));
    return (i == 0 && active >= 0) ? MenuChild(ATK_OBJECT(menu), active) : nullptr;
}

// Once for the run, over GTK's class: combo boxes that are not choosers answer as before.
void AnswerForChoosers() {
    static const bool done = [] {
        gpointer klass = g_type_class_ref(GTK_TYPE_COMBO_BOX_ACCESSIBLE); // kept, as GTK's are
        auto* atk = ATK_OBJECT_CLASS(klass);
        g_comboChildCount = atk->get_n_children;
        g_comboChild = atk->ref_child;
        atk->get_n_children = ComboChildCount;
        atk->ref_child = ComboChild;
        auto* selection =
            static_cast<AtkSelectionIface*>(g_type_interface_peek(klass, ATK_TYPE_SELECTION));
        g_comboSelection = selection->ref_selection;
        selection->ref_selection = ComboSelection;
        return true;
    }();
    (void)done;
}

void OnEntriesChanged(GtkComboBox* combo) {
    if (ChooserMenu* menu = MenuOf(GTK_WIDGET(combo)))
        DropEntries(menu);
}

void OnRowInserted(GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer combo) {
    OnEntriesChanged(GTK_COMBO_BOX(combo));
}

void OnRowDeleted(GtkTreeModel*, GtkTreePath*, gpointer combo) {
    OnEntriesChanged(GTK_COMBO_BOX(combo));
}

// GTK's drop-down list hangs from a window of its own, so a screen reader takes it for a list
// of completions and follows each choice there, to a list that is not on the screen: it is the
// combo box's own. (GTK makes it when the combo box takes its style: once shown.)
void AdoptPopupList(GtkWidget* combo, gpointer = nullptr) {
    AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    if (popup && GTK_IS_TREE_VIEW(gtk_accessible_get_widget(GTK_ACCESSIBLE(popup))))
        atk_object_set_parent(popup, gtk_widget_get_accessible(combo));
}

// What the chooser's dialog shows is what is chosen: the dialog's description says it, with
// the chooser's label ("进程: 1234 - app"), and a screen reader reads it as the dialog opens.
void DescribeDialog(GtkComboBox* combo, gpointer) {
    GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(combo));
    if (!GTK_IS_WINDOW(dialog))
        return;
    std::string description;
    if (gtk_combo_box_get_active(combo) >= 0) {
        GList* labels = gtk_widget_list_mnemonic_labels(GTK_WIDGET(combo));
        if (labels && GTK_IS_LABEL(labels->data))
            description = std::string(gtk_label_get_text(GTK_LABEL(labels->data))) + " ";
        g_list_free(labels);
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(combo));
        if (AtkObject* entry = ComboSelection(ATK_SELECTION(accessible), 0)) {
            description += atk_object_get_name(entry);
            g_object_unref(entry);
        }
    }
    atk_object_set_description(gtk_widget_get_accessible(dialog), description.c_str());
}

void ForgetMenu(gpointer data) {
    auto* menu = static_cast<ChooserMenu*>(data);
    DropEntries(menu);
    menu->combo = nullptr;
    g_object_unref(menu);
}

} // namespace

void ComboAccessibilityAttach(GtkWidget* combo) {
    AnswerForChoosers();
    auto* menu = reinterpret_cast<ChooserMenu*>(g_object_new(ChooserMenuType(), nullptr));
    menu->combo = combo;
    AtkObject* object = ATK_OBJECT(menu);
    atk_object_set_role(object, ATK_ROLE_MENU);
    atk_object_set_parent(object, gtk_widget_get_accessible(combo));
    g_object_set_data_full(G_OBJECT(combo), kChooserKey, menu, ForgetMenu);
    AdoptPopupList(combo);
    g_signal_connect(combo, "changed", G_CALLBACK(DescribeDialog), nullptr);
    g_signal_connect_after(combo, "style-updated", G_CALLBACK(AdoptPopupList), nullptr);
    // The entries' positions hold until an entry comes or goes. (The chooser's model is its
    // own for its whole life.)
    if (GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo))) {
        g_signal_connect_object(model, "row-inserted", G_CALLBACK(OnRowInserted), combo,
                                GConnectFlags(0));
        g_signal_connect_object(model, "row-deleted", G_CALLBACK(OnRowDeleted), combo,
                                GConnectFlags(0));
    }
}
