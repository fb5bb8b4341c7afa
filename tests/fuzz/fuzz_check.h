#pragma once
// What a fuzz target does when the code under test and its reference part
// ways: print both sides and abort, so libFuzzer keeps the input and the
// replay of the saved corpus fails loudly.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvick::fuzz {

// Bytes outside printable ASCII as \xNN, so the report shows them all.
inline std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void mismatch(const char* what, const std::string& got, const std::string& want) {
    std::fprintf(stderr, "mismatch in %s\n  got:  \"%s\"\n  want: \"%s\"\n", what, printable(got).c_str(),
                 printable(want).c_str());
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) mismatch(what, "false", "true");
}

}  // namespace morvick::fuzz
