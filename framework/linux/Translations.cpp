// The translations on Linux: the C library's gettext, in the locale the environment names,
// with the catalogs in the resource table's catalog folder.
#include "framework/Afx.h"
#include "framework/Module.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <libintl.h>

const char* AfxTranslate(const char* pszDomain, const char* pszText) {
    return dgettext(pszDomain, pszText);
}

void AfxSetLocale() {
    if (!std::setlocale(LC_ALL, "")) {
        // The environment names a locale this machine lacks (LANG=de_DE.UTF-8 carried over
        // SSH): the C library stays in "C", where gettext ignores LANGUAGE and the language
        // asked for alike. C.UTF-8 keeps LANGUAGE working; failing that, the language of the
        // locale named for messages is asked for through it, as if that locale were here.
        std::setlocale(LC_ALL, "C.UTF-8");
        const char* pszLanguage = std::getenv("LANGUAGE");
        if (!std::setlocale(LC_MESSAGES, "") && (!pszLanguage || !*pszLanguage)) {
            for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
                const char* pszValue = std::getenv(pszName);
                if (pszValue && *pszValue) {
                    setenv("LANGUAGE", pszValue, 1);
                    break;
                }
            }
        }
    }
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
