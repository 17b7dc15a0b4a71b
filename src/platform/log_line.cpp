// A field is escaped character by character; the rest of a line only cleaned.
#include "platform/log_line.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace vandara::platform {

namespace {
// Takes an unsigned char because a signed one would make bytes from 80h up negative, and so below
// 20h.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void appendHex(std::string& out, unsigned char c) {
    // Room for a backslash, x, two digits and the closing NUL: 1Bh gives \x1B.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// The escaped form of one character that is neither a quote, a backslash nor a control byte, or
// of one of those.
void appendEscaped(std::string& out, std::string_view character) {
    const auto first = static_cast<unsigned char>(character.front());
    if (character.size() == 1 && (first == '"' || first == '\\')) {
        out += '\\';
        out += character;
    } else if (character.size() == 1 && isControl(first)) {
        appendHex(out, first);
    } else {
        out += character;
    }
}

std::string quoted(std::string_view text, bool cp437) {
    std::string out = "\"";
    size_t characters = 0;
    // The limit counts characters of the text, not bytes written: 300 quotes give 200 escaped
    // pairs, 400 bytes between the outer quotes.
    for (size_t i = 0; i < text.size() && characters < kLogFieldLength; ++characters) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Tested before the code page, so a line feed in a name also comes out as \x0A.
        if (byte < 0x80) {
            appendEscaped(out, text.substr(i++, 1));
        } else if (cp437) {
            appendUtf8(out, cp437ToUnicode(byte));
            ++i;
        } else if (const size_t n = utf8Length(text, i); n > 0) {
            // Copied whole and counted once, so the cut never splits a character.
            out.append(text.substr(i, n));
            i += n;
        } else {
            appendHex(out, byte);
            ++i;
        }
    }
    return out + "\"";
}
}  // namespace

std::string quotedName(std::string_view cp437) { return quoted(cp437, true); }
std::string quotedPath(std::string_view bytes) { return quoted(bytes, false); }

std::string logLine(std::string_view timestamp, const LogPlace& place, std::string_view text) {
    std::string line(timestamp);
    line += " node " + std::to_string(place.node) + " pid " + std::to_string(place.pid);
    if (!place.dropFile.empty()) line += " drop file " + quotedPath(place.dropFile);
    line += ": ";
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text, i);
        if (n == 1) {
            // Quotes and backslashes pass unchanged here, so an outside value must go through
            // quotedName or quotedPath before it joins the text.
            line += isControl(byte) ? ' ' : text[i];
        } else if (n > 1) {
            line.append(text.substr(i, n));
        } else {
            appendUtf8(line, cp437ToUnicode(byte));
        }
        // A length of 0 still moves on one byte; otherwise the loop would never end.
        i += n > 0 ? n : 1;
    }
    return line + '\n';
}

}  // namespace vandara::platform
