// What a screen reader reads of a combo box's choice (ComboAccessibility.cpp): its text and its
// position among the entries, at every change.
#pragma once

#include <gtk/gtk.h>

void ComboAccessibilityAttach(GtkWidget* combo);
