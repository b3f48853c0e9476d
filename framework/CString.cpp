/*
 * Gives CString its case mapping, formatting and searching, all over the UTF-8 bytes in m_str.
 * Case changes and the case-blind comparison go through MapCase, which works code point by code
 * point; printf-style text goes through VFormat. ParseInserts reads numbered patterns for both
 * FormatMessage and AfxMessageInserts, so the inserts listed for a pattern are the ones later
 * filled in.
 */
#include "framework/CString.h"

#include "framework/Utf8.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One entry of the included case tables. Entries must be in ascending order of from, since the
// lookup is a binary search.
struct CaseMapPair {
    char32_t from;
    char32_t to;
};
#include "framework/CaseMapTable.inc"

// A code point without an entry maps to itself, so the tables need only those that change.
template <std::size_t N> char32_t MapCodePoint(const CaseMapPair (&table)[N], char32_t cp) {
    auto it = std::lower_bound(std::begin(table), std::end(table), cp,
                               [](const CaseMapPair& p, char32_t c) { return p.from < c; });
    return (it != std::end(table) && it->from == cp) ? it->to : cp;
}

// Maps one code point to one code point, never to several; the byte length can still change, as
// the two forms may encode to different lengths.
std::string MapCase(std::string_view s, bool upper) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        const std::size_t len = DecodeUtf8(s, i, cp);
        if (len == 0) { // not UTF-8: keep the byte
            out += s[i++];
            continue;
        }
        if (len == 1) { // the common case, without the table
            const char c = s[i];
            out += upper ? ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c)
                         : ((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
        } else {
            EncodeUtf8(out, upper ? MapCodePoint(kUpperPairs, cp) : MapCodePoint(kLowerPairs, cp));
        }
        i += len;
    }
    return out;
}

// Formats into a stack buffer first and allocates only when the text is too long: 255 bytes still
// fit beside the terminator, 256 take the second pass. A formatting error gives an empty string.
std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The first pass uses up the list it is given, so it gets the copy and args stays unread for
    // the second.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, n);
    // One byte more for the terminator vsnprintf writes; the resize drops it again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(n);
    return out;
}

std::string FormatOne(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

} // namespace

// Orders by the bytes of the lowercased texts, not by a language's collation. Null compares as an
// empty string.
int CString::CompareNoCase(const char* psz) const {
    const std::string a = MapCase(m_str, false);
    const std::string b = MapCase(psz ? psz : "", false);
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    m_str = VFormat(pszFormat, args);
    va_end(args);
}

namespace {

struct Insert {
    std::size_t begin, end; // the insert's bytes in the pattern
    int number;             // 1-based argument number; 0 for %%
    std::string conversion; // printf conversion, "%" included
};

// Lists the inserts in pattern order without overlaps. "%1!d! of %2" gives bytes 0 to 5 as
// argument 1 with "%d", and bytes 9 to 11 as argument 2 with the default "%s".
std::vector<Insert> ParseInserts(std::string_view pattern) {
    std::vector<Insert> inserts;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (pattern[i + 1] == '%') {
            inserts.push_back({i, i + 2, 0, {}});
            // Steps over the second percent sign, so that "%%1" is a literal percent and a 1, not
            // an insert.
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int number = 0;
        // Two digits at most: "%123" is argument 12 followed by a literal 3.
        while (j < pattern.size() && j < i + 3 && pattern[j] >= '0' && pattern[j] <= '9')
            number = number * 10 + (pattern[j++] - '0');
        if (number < 1)
            continue; // not an insert: copied as it stands
        std::string conversion = "%s";
        if (j < pattern.size() && pattern[j] == '!') {
            const std::size_t close = pattern.find('!', j + 1);
            // Without a closing mark the insert stays "%s" and the '!' is ordinary text.
            if (close != std::string_view::npos) {
                conversion.assign(1, '%').append(pattern.substr(j + 1, close - j - 1));
                j = close + 1;
            }
        }
        inserts.push_back({i, j, number, conversion});
        i = j - 1;
    }
    return inserts;
}

} // namespace

// Sorted, so that word order does not matter: "%2 of %1!d!" and "%1!d! in %2" both give "1%d 2%s".
// Repeated uses are each listed; %% is left out.
std::string AfxMessageInserts(const char* pszPattern) {
    std::vector<std::string> uses;
    for (const Insert& in : ParseInserts(pszPattern ? pszPattern : ""))
        if (in.number > 0)
            uses.push_back(std::to_string(in.number) + in.conversion);
    std::sort(uses.begin(), uses.end());
    std::string joined;
    for (const std::string& use : uses)
        joined += (joined.empty() ? "" : " ") + use;
    return joined;
}

// Arguments are read in number order but placed in pattern order, so a translation may move or
// repeat them. After a gap nothing more is read: in "%1 %3" the %3 comes out empty.
void CString::FormatMessage(const char* pszFormat, ...) {
    const std::string_view pattern(pszFormat ? pszFormat : "");
    const std::vector<Insert> inserts = ParseInserts(pattern);
    int highest = 0;
    for (const Insert& in : inserts)
        highest = std::max(highest, in.number);

    // Read the arguments once, in number order, by the type their first use names.
    std::vector<std::string> texts(static_cast<std::size_t>(highest) + 1);
    va_list args;
    va_start(args, pszFormat);
    for (int n = 1; n <= highest; ++n) {
        // The first use also fixes the layout: a later "%1!x!" after "%1!d!" repeats the decimal
        // text.
        auto use = std::find_if(inserts.begin(), inserts.end(),
                                [n](const Insert& in) { return in.number == n; });
        if (use == inserts.end())
            break; // an unused number: later arguments cannot be located
        const std::string& conversion = use->conversion;
        const char type = conversion.back();
        const bool isLong = conversion.find('l') != std::string::npos;
        // The pattern is the program's own, or a translation with the same inserts (see
        // AfxLoadString), never outside input; the types are checked here so that an insert
        // can only read the kind of argument it names.
        if (type == 's') {
            const char* s = va_arg(args, const char*);
            texts[n] = FormatOne(conversion.c_str(), s ? s : "");
        } else if (std::string_view("diuxXc").find(type) == std::string_view::npos ||
                   conversion.find_first_of("*%", 1) != std::string::npos) {
            texts[n] = conversion; // an unknown type is shown, not interpreted
            // NOLINTNEXTLINE(bugprone-branch-clone): va_arg reads a long here, an int below.
        } else if (isLong) {
            texts[n] = FormatOne(conversion.c_str(), va_arg(args, long));
        } else {
            texts[n] = FormatOne(conversion.c_str(), va_arg(args, int));
        }
    }
    va_end(args);

    std::string out;
    std::size_t at = 0;
    for (const Insert& in : inserts) {
        // Copies the plain text between the previous insert's end and this one's start.
        out.append(pattern.substr(at, in.begin - at));
        out += in.number == 0 ? std::string("%") : texts[in.number];
        at = in.end;
    }
    out.append(pattern.substr(at));
    // Assigned last, so the pattern and arguments may point into this string's own text.
    m_str = std::move(out);
}

CString& CString::MakeUpper() {
    m_str = MapCase(m_str, true);
    return *this;
}

CString& CString::MakeLower() {
    m_str = MapCase(m_str, false);
    return *this;
}

// A byte offset, or -1 when absent. AfxGetAppTitle relies on the -1: its Right count is then the
// whole length.
int CString::ReverseFind(char ch) const {
    const std::size_t pos = m_str.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// Counts bytes, not characters; a count beyond the length gives the whole string.
CString CString::Right(int nCount) const {
    if (nCount <= 0)
        return {};
    const std::size_t n = std::min<std::size_t>(nCount, m_str.size());
    return CString(std::string_view(m_str).substr(m_str.size() - n));
}
