#include "framework/Afx.h"

#include <iterator>

namespace {
const ResourceTable* g_pResources = nullptr;

const char* FindIn(const StringResource* pStrings, std::size_t nStrings, UINT nID) {
    for (std::size_t i = 0; i < nStrings; ++i)
        if (pStrings[i].nID == nID)
            return pStrings[i].pszText;
    return nullptr;
}
} // namespace

// clang-format off
const StringResource g_afxStrings[] = {
    {AFX_IDS_OK, N_("确定")},
    // TRANSLATORS: "&" marks the letter that chooses the button with Alt.
    {AFX_IDS_YES, N_("是(&Y)")},
    {AFX_IDS_NO, N_("否(&N)")},
    // TRANSLATORS: entries of the window's own menu; "&" marks the letter that chooses one.
    {AFX_IDS_MINIMIZE, N_("最小化(&N)")},
    {AFX_IDS_CLOSE, N_("关闭(&C)")},
    // TRANSLATORS: titles of the file dialog.
    {AFX_IDS_OPEN, N_("打开")},
    {AFX_IDS_SAVE_AS, N_("另存为")},
    // TRANSLATORS: what a screen reader calls the column of check marks of a list, whose
    // header shows no text (the marks the search sets on the processes that loaded a file).
    {AFX_IDS_CHECK_COLUMN, N_("标记")},
};
// clang-format on
const std::size_t g_afxStringCount = std::size(g_afxStrings);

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

const char* AfxFindString(UINT nID) {
    if (nID >= AFX_IDS_FIRST)
        return FindIn(g_afxStrings, g_afxStringCount, nID);
    return g_pResources ? FindIn(g_pResources->pStrings, g_pResources->nStrings, nID) : nullptr;
}

CString AfxLoadString(UINT nID) {
    const char* pszText = AfxFindString(nID);
    if (!pszText || !*pszText) // gettext's translation of "" is the catalog's header
        return {};
    const char* pszDomain = g_pResources ? g_pResources->pszTextDomain : nullptr;
    if (!pszDomain)
        return pszText;
    const char* pszTranslated = AfxTranslate(pszDomain, pszText);
    // FormatMessage reads the arguments that the pattern's inserts name: a translation that
    // names others would read arguments the caller never passed.
    if (pszTranslated != pszText && AfxMessageInserts(pszTranslated) != AfxMessageInserts(pszText))
        return pszText;
    return pszTranslated;
}

bool CString::LoadString(unsigned nID) {
    *this = AfxLoadString(nID);
    return !IsEmpty();
}
