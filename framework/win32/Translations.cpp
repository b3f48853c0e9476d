// The translations on Windows: the gettext catalogs of po/ are built into the program (one
// RCDATA resource per language, named after the text domain and the language, "KOVALIN_EN"),
// and the one of the user interface language is used.
#include "framework/Afx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A catalog's texts, sorted by message id as msgfmt writes them.
struct Catalog {
    std::string domain;
    std::vector<std::pair<std::string_view, const char*>> entries;
};
Catalog g_catalog;

std::uint32_t Word(const unsigned char* data, std::size_t offset, bool bSwapped) {
    std::uint32_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return bSwapped ? __builtin_bswap32(value) : value;
}

// Reads a catalog in the GNU .mo format: a header, then two tables of (length, offset) pairs,
// the message ids and their translations, in the same order. Anything that does not fit in
// the data is not a catalog: no entries.
std::vector<std::pair<std::string_view, const char*>> ReadCatalog(const unsigned char* data,
                                                                  std::size_t size) {
    std::vector<std::pair<std::string_view, const char*>> entries;
    if (size < 20)
        return entries;
    const std::uint32_t magic = Word(data, 0, false);
    const bool bSwapped = magic == 0xde120495;
    if (magic != 0x950412de && !bSwapped)
        return entries;
    const std::uint32_t count = Word(data, 8, bSwapped);
    const std::uint32_t ids = Word(data, 12, bSwapped);
    const std::uint32_t texts = Word(data, 16, bSwapped);
    // A string is `length` bytes at `offset`, then its NUL.
    const auto fits = [size](std::uint64_t table, std::uint64_t index) {
        return table + 8 * (index + 1) <= size;
    };
    const auto string = [&](std::uint32_t table, std::uint32_t index, std::string_view& out) {
        const std::uint32_t length = Word(data, table + 8 * index, bSwapped);
        const std::uint32_t offset = Word(data, table + 8 * index + 4, bSwapped);
        if (std::uint64_t(offset) + length >= size || data[offset + length] != '\0')
            return false;
        out = std::string_view(reinterpret_cast<const char*>(data) + offset, length);
        return true;
    };
    for (std::uint32_t i = 0; i < count && fits(ids, i) && fits(texts, i); ++i) {
        std::string_view id, text;
        if (!string(ids, i, id) || !string(texts, i, text))
            return {};
        if (!id.empty() && !text.empty()) // "" is the header; an empty text is untranslated
            entries.emplace_back(id, text.data());
    }
    std::ranges::sort(entries, {}, &std::pair<std::string_view, const char*>::first);
    return entries;
}

// The catalog resource for one language ("en-US", "en"), or null.
const unsigned char* FindCatalog(const std::string& domain, const std::string& language,
                                 std::size_t& size) {
    std::string name = domain + "_" + language;
    std::ranges::replace(name, '-', '_');
    std::ranges::transform(name, name.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    HRSRC resource = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
    HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
    if (!loaded)
        return nullptr;
    size = SizeofResource(nullptr, resource);
    return static_cast<const unsigned char*>(LockResource(loaded));
}

} // namespace

const char* AfxTranslate(const char* pszDomain, const char* pszText) {
    if (!pszDomain || g_catalog.domain != pszDomain)
        return pszText;
    const std::string_view text(pszText);
    const auto it = std::ranges::lower_bound(g_catalog.entries, text, {},
                                             &std::pair<std::string_view, const char*>::first);
    return it != g_catalog.entries.end() && it->first == text ? it->second : pszText;
}

namespace {

UINT g_nConsoleCodePage = 0;
void RestoreConsoleCodePage() { SetConsoleOutputCP(g_nConsoleCodePage); }

// The program's texts are UTF-8 whatever the console's code page, as the A functions' and
// argv's are (the manifest's active code page): the console the program writes to, if it has
// one, shows UTF-8 until the program ends, then goes back to its own code page.
void UseUtf8Console() {
    static bool bDone = false;
    if (bDone)
        return;
    bDone = true;
    g_nConsoleCodePage = GetConsoleOutputCP(); // 0: no console
    if (g_nConsoleCodePage != 0 && g_nConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}

} // namespace

void AfxSetLocale() {
    UseUtf8Console();
    g_catalog = {};
    const ResourceTable* pResources = AfxGetResources();
    if (!pResources || !pResources->pszTextDomain)
        return;
    // The user interface language as a name ("en-US"): its catalog, else its language's ("en").
    wchar_t wide[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), wide,
                         LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return;
    std::string language;
    for (const wchar_t* p = wide; *p; ++p)
        language += static_cast<char>(*p < 0x80 ? *p : '?');
    std::size_t size = 0;
    const unsigned char* data = FindCatalog(pResources->pszTextDomain, language, size);
    if (!data)
        data = FindCatalog(pResources->pszTextDomain, language.substr(0, language.find('-')), size);
    if (!data)
        return;
    g_catalog.domain = pResources->pszTextDomain;
    g_catalog.entries = ReadCatalog(data, size);
}
