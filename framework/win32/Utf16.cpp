/*
 * Converts text between UTF-8 and UTF-16, one pass in each direction. Neither direction reports an
 * error: a malformed byte turns into a replacement character and an unpaired surrogate is carried
 * across. LoneSurrogateAt recognises the three-byte form that AfxNarrow produces for such a
 * surrogate, so the two must change together.
 */
#include "framework/win32/Utf16.h"

#include "framework/Utf8.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// A surrogate in three bytes, as AfxNarrow writes one that stands alone; 0 when the bytes at
// text[i] are not one.
char32_t LoneSurrogateAt(std::string_view text, std::size_t i) {
    if (text.size() - i < 3)
        return 0;
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    // ED followed by A0 to BF covers exactly U+D800 to U+DFFF: ED A0 80 gives 0xD000 | (0x20 << 6)
    // = 0xD800.
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80)
        return 0;
    return 0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
}

} // namespace

std::wstring AfxWiden(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            const char32_t surrogate = LoneSurrogateAt(text, i);
            out += surrogate ? static_cast<wchar_t>(surrogate) : kReplacement;
            // Skipping a single bad byte lets a valid character right behind it still be decoded.
            i += surrogate ? 3 : 1;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair
            // D83D DE00.
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 | (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 | (cp & 0x3FF));
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += length;
    }
    return out;
}

CString AfxNarrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate left over here stands alone: three bytes, as for any BMP character.
        EncodeUtf8(out, cp);
    }
    return CString(out);
}
