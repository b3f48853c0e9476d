#include "app/Escapes.h"

#include "framework/Utf8.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Control characters: C0, DEL and C1 (U+0080 to U+009F). A terminal takes any of them, in
// UTF-8 (C2 80 to C2 9F) or as a lone byte 0x80 to 0x9F (0x9B is CSI), as a command.
bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHexByte(std::string& out, unsigned char byte) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// The tab-separated escapes; with bUtf8, every byte that is no part of a UTF-8 character is
// written \xHH as well, so that the text is valid UTF-8.
std::string EscapeBytes(std::string_view bytes, bool bUtf8) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        // A character that is no control goes as it is; a control character, or a byte that
        // is no part of a UTF-8 character, byte by byte below.
        if (length > 1 && !IsControl(cp)) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        const std::size_t end = i + (length > 1 ? length : 1);
        for (; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // Any other control, each byte of a C1 character included, would reach the
                // terminal as a command (an escape sequence in a process's name could rewrite
                // the screen). Other bytes that are not UTF-8 go as they are, unless asked.
                if (length > 1 || IsControl(byte) || (bUtf8 && length == 0)) {
                    out += "\\x";
                    AppendHexByte(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
            }
        }
    }
    return out;
}

} // namespace

std::string EscapeField(std::string_view bytes) { return EscapeBytes(bytes, false); }

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(bytes, i, cp);
        if (length == 0) {
            out += "\\udc";
            AppendHexByte(out, b);
            ++i;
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

std::string MetricsLabelValue(std::string_view bytes) {
    const std::string text = EscapeBytes(bytes, true);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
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
    return out;
}
