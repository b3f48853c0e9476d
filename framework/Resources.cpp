#include "framework/Afx.h"

namespace {
const ResourceTable* g_pResources = nullptr;
}

void AfxSetResources(const ResourceTable* pResources) { g_pResources = pResources; }
const ResourceTable* AfxGetResources() { return g_pResources; }

const DialogTemplate* AfxFindDialogTemplate(UINT nID) {
    for (std::size_t i = 0; g_pResources && i < g_pResources->nDialogs; ++i)
        if (g_pResources->pDialogs[i].nID == nID)
            return &g_pResources->pDialogs[i];
    return nullptr;
}

const IconResource* AfxFindIcon(UINT nID) {
    for (std::size_t i = 0; g_pResources && i < g_pResources->nIcons; ++i)
        if (g_pResources->pIcons[i].nID == nID)
            return &g_pResources->pIcons[i];
    return nullptr;
}

CString AfxLoadString(UINT nID) {
    for (std::size_t i = 0; g_pResources && i < g_pResources->nStrings; ++i)
        if (g_pResources->pStrings[i].nID == nID)
            return g_pResources->pStrings[i].pszText;
    return {};
}

bool CString::LoadString(unsigned nID) {
    *this = AfxLoadString(nID);
    return !IsEmpty();
}
