// The program's resource tables: dialog templates, strings and the icon.
#pragma once

#include "framework/Afx.h"

extern const ResourceTable g_kovalinResources;
