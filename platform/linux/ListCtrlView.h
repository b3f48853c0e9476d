// The GTK side of a list view, for the accessibility layer and the tests.
#pragma once

#include "platform/ListCtrl.h"

class wxDataViewCtrl;

// The native view of the list, or null while it is bound to none.
wxDataViewCtrl* ListViewOf(const CListCtrl& list);
