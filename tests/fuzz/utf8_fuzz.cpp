// utf8SequenceLength and escapeInvalidUtf8 against the table of well-formed
// sequences: every position's length agrees, the escaped text is what the
// table says it should be, and it is valid UTF-8 itself.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_utf8.h"
#include "text/utf8.h"

namespace {
using morvick::fuzz::referenceSequenceLength;

std::string referenceEscape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\\' && morvick::kBackslashInNames) {
            out += "\\\\";
            ++i;
        } else if (const std::size_t n = referenceSequenceLength(s, i)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[i]));
            out += hex;
            ++i;
        }
    }
    return out;
}

// The escaped form read back: "\\\\" is a backslash, "\\xNN" the byte NN.
std::string referenceUnescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t got = morvick::utf8SequenceLength(s, i);
        const std::size_t want = referenceSequenceLength(s, i);
        if (got != want)
            morvick::fuzz::mismatch("utf8SequenceLength", std::to_string(got) + " at " + std::to_string(i),
                                    std::to_string(want));
    }
    const std::string escaped = morvick::escapeInvalidUtf8(s);
    const std::string want = referenceEscape(s);
    if (escaped != want) morvick::fuzz::mismatch("escapeInvalidUtf8", escaped, want);
    for (std::size_t i = 0; i < escaped.size();) {
        const std::size_t n = referenceSequenceLength(escaped, i);
        morvick::fuzz::check(n != 0, "escaped text is valid UTF-8");
        i += n;
    }
    // Two names never share a form: the escaped text reads back to the name.
    if (morvick::kBackslashInNames && referenceUnescape(escaped) != s)
        morvick::fuzz::mismatch("escapeInvalidUtf8 read back", referenceUnescape(escaped), std::string(s));
    return 0;
}
