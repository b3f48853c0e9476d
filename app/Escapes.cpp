#include "app/Escapes.h"

#include "framework/Types.h"
#include "framework/Utf8.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xef\xbf\xbd"; // U+FFFD
constexpr std::string_view kCutMark = "\xe2\x80\xa6";     // "…"

// Control characters: C0, DEL and C1 (U+0080 to U+009F). A terminal takes any of them, in
// UTF-8 (C2 80 to C2 9F) or as a lone byte 0x80 to 0x9F (0x9B is CSI), as a command.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHexByte(std::string& out, unsigned char byte) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// How many bytes at text[i], where no UTF-8 character begins, one U+FFFD stands for: as many
// as could still begin a character there, at least one (Unicode's "maximal subpart"). The
// bounds on the second byte are those that rule out overlong forms, surrogates and code
// points past U+10FFFF.
std::size_t NotUtf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    std::size_t k = 1;
    for (; k < length && i + k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (byte < low || byte > high)
            break;
        low = 0x80, high = 0xBF;
    }
    return k;
}

// Calls unit(text) with the tab-separated escapes of each character of the bytes in turn, or
// of each byte that is no part of one: a character's escapes are never parted. With bUtf8,
// every byte that is no part of a UTF-8 character is written \xHH as well, so that the text is
// valid UTF-8.
template <typename Unit> void EscapeEach(std::string_view bytes, bool bUtf8, Unit unit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        // A character that is no control goes as it is; a control character, or a byte that
        // is no part of a UTF-8 character, byte by byte below.
        if (length > 1 && !IsControl(cp)) {
            unit(bytes.substr(i, length));
            i += length;
            continue;
        }
        text.clear();
        const std::size_t end = i + (length > 1 ? length : 1);
        for (; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            switch (byte) {
            case '\\':
                // Where no path holds a control character, a "\t" in a path is always a backslash
                // and a t: the path's backslashes go as the system writes them.
                text += AFX_PATH_HOLDS_CONTROLS ? "\\\\" : "\\";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            default:
                // Any other control, each byte of a C1 character included, would reach the
                // terminal as a command (an escape sequence in a process's name could rewrite
                // the screen). Other bytes that are not UTF-8 go as they are, unless asked.
                if (length > 1 || IsControl(byte) || (bUtf8 && length == 0)) {
                    text += "\\x";
                    AppendHexByte(text, byte);
                } else {
                    text += static_cast<char>(byte);
                }
            }
        }
        unit(std::string_view(text));
    }
}

} // namespace

std::string EscapeField(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    EscapeEach(bytes, false, [&](std::string_view text) { out.append(text); });
    return out;
}

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (length == 0) {
            // A lone surrogate escape (\udcXX) would keep the byte, but strict parsers refuse
            // it, and the whole document with it: the bytes go into the "_bytes" member.
            out += kReplacement;
            i += NotUtf8Length(bytes, i);
            continue;
        }
        if (length > 1 && !IsControl(cp)) {
            out.append(bytes.substr(i, length));
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\r') {
            out += "\\r";
        } else if (IsControl(cp)) { // C0, DEL and C1
            out += "\\u00";
            AppendHexByte(out, static_cast<unsigned char>(cp));
        } else {
            out += static_cast<char>(b);
        }
        i += length;
    }
    out += '"';
    return out;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string PercentEncoded(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            out += c;
        } else {
            out += '%';
            out += kUpperHex[byte >> 4];
            out += kUpperHex[byte & 0xF];
        }
    }
    return out;
}

std::string JsonNameMembers(std::string_view key, std::string_view bytes) {
    std::string out;
    out.append("\"").append(key).append("\": ").append(JsonString(bytes));
    if (!IsUtf8(bytes))
        out.append(", \"")
            .append(key)
            .append("_bytes\": \"")
            .append(PercentEncoded(bytes))
            .append("\"");
    return out;
}

std::string MetricsLabelValue(std::string_view bytes) {
    std::string out;
    // The longest start, of whole characters, that leaves room for the mark.
    std::size_t kept = 0;
    EscapeEach(bytes, true, [&](std::string_view text) {
        if (out.size() > METRICS_LABEL_MAX_BYTES)
            return; // to be cut at `kept`: the rest is not written
        for (const char c : text) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n': // none is left; the format's escape for one, should that change
                out += "\\n";
                break;
            default:
                out += c;
            }
        }
        if (out.size() <= METRICS_LABEL_MAX_BYTES - kCutMark.size())
            kept = out.size();
    });
    if (out.size() > METRICS_LABEL_MAX_BYTES) {
        out.resize(kept);
        out += kCutMark;
    }
    return out;
}
