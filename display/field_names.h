#pragma once
// The name a person reads for a field of a report or history line, from its
// dotted JSON name ("file_time_ns.p50" -> "File time, median (ns)"). The
// fields this program writes have names of their own; a field it does not
// know (one added later, or a mount option) is read by a rule: underscores
// become spaces, a unit suffix ("_ns", "_ms", "_seconds") goes to the end in
// parentheses, "pNN" is the NNth percentile, and the dotted parts are joined
// by commas. The values stay in the line's own units; the name says which.

#include <string>

namespace morvick {

// Never empty for a non-empty name; "" gives "".
std::string readableFieldName(const std::string& dotted);

}  // namespace morvick
