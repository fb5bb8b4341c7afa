/*
 * Checks UTF-8 one sequence at a time and rewrites raw bytes as showable text. utf8SequenceLength
 * decodes the sequence at a position and gives its length or 0; escapeInvalidUtf8 and
 * printableText walk the text with it, copy valid sequences and write any other byte as "\xNN"
 * through appendHex, and printableText also escapes control characters.
 */
#include "text/utf8.h"

namespace morvick {

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return 1;
    std::size_t len;
    unsigned minCode;
    // Leads 0xC0 and 0xC1 are refused outright: they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) { len = 2; minCode = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { len = 3; minCode = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { len = 4; minCode = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    // The lead keeps 5, 4 or 3 payload bits for 2, 3 or 4 bytes: 0x3F shifted right by len - 1.
    unsigned code = lead & (0x3Fu >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, an overlong form; ED A0 80 decodes to 0xD800, a
    // surrogate; both give 0.
    if (code < minCode || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return len;
}

namespace {
const char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, const char* lead, unsigned char b) {
    out += lead;
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

const char* namedEscape(unsigned char c) {
    switch (c) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        default: return nullptr;
    }
}
}  // namespace

std::string printableText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = utf8SequenceLength(s, i);
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '\\' && kBackslashInNames) {
            out += "\\\\";
        } else if (len == 1 && (b < 0x20 || b == 0x7F)) {
            if (const char* named = namedEscape(b)) out += named;
            else appendHex(out, "\\x", b);
        } else if (len == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            appendHex(out, "\\u00", static_cast<unsigned char>(s[i + 1]));
        } else if (len) {
            out.append(s.substr(i, len));
        } else {
            appendHex(out, "\\x", b);
            // An invalid byte moves on by one, since len is 0, and the next byte gets its own
            // check.
            i += 1;
            continue;
        }
        i += len;
    }
    return out;
}

std::string escapeInvalidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\\' && kBackslashInNames) {
            out += "\\\\";
            ++i;
        } else if (const std::size_t len = utf8SequenceLength(s, i)) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            appendHex(out, "\\x", static_cast<unsigned char>(s[i++]));
        }
    }
    return out;
}

}  // namespace morvick
