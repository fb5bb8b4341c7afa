#pragma once
// UTF-8 checks for names, which are raw bytes and need not be valid text.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvick {

// Length of the valid UTF-8 sequence starting at s[i] (1 to 4), or 0 when the
// byte there does not start one (overlong forms and surrogates included).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// Whether a backslash can be a byte of a file's name, as on POSIX; where it
// is the path separator (Windows), no name holds one and no name's text has
// a byte escaped (its names come from UTF-16). Set by the platform's choice
// of source file in the build.
extern const bool kBackslashInNames;

// The text with every byte that is not part of valid UTF-8 written as the
// four characters "\xNN", and a backslash as "\\" where kBackslashInNames,
// so that the form reads back: a name with the byte 0xFF ("n\xFF.txt") and
// one that holds the four characters ("n\\xFF.txt") stay apart. Other valid
// text comes back unchanged.
std::string escapeInvalidUtf8(std::string_view s);

// For text meant for a terminal or a table (the text report, the messages
// on stderr): escapeInvalidUtf8 (the backslash included), and besides every control character written
// as an escape, as `ls -b` shows names: "\n", "\r", "\t", "\a", "\b",
// "\f", "\v", any other C0 control and DEL as "\xNN", a C1 control
// (U+0080 to U+009F) as "\u00NN". So no name can move the cursor, start an
// escape sequence or break a line. Other text comes back unchanged.
std::string printableText(std::string_view s);

}  // namespace morvick
