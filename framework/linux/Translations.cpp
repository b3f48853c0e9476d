// The translations on Linux: the C library's gettext, in the locale the environment names,
// with the catalogs in the resource table's catalog folder.
#include "framework/Afx.h"
#include "framework/Module.h"

#include <clocale>
#include <string>

#include <libintl.h>

const char* AfxTranslate(const char* pszDomain, const char* pszText) {
    return dgettext(pszDomain, pszText);
}

void AfxSetLocale() {
    std::setlocale(LC_ALL, "");
    const ResourceTable* pResources = AfxGetResources();
    if (!pResources || !pResources->pszTextDomain || !pResources->pszCatalogFolder)
        return;
    std::string folder = pResources->pszCatalogFolder;
    if (!folder.starts_with('/')) {
        // With the program's folder unknown, the system's catalog folder serves, not one
        // relative to wherever the user is.
        const CString program = AfxGetProgramFolder();
        folder = program.IsEmpty() ? std::string() : std::string(program.View()) + "/" + folder;
    }
    if (!folder.empty())
        bindtextdomain(pResources->pszTextDomain, folder.c_str());
    // The program's texts are UTF-8 whatever the locale's own encoding.
    bind_textdomain_codeset(pResources->pszTextDomain, "UTF-8");
}
