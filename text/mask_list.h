#pragma once
// Splitting the mask text into the list of file name patterns.

#include <string>
#include <string_view>
#include <vector>

namespace morvick {

// Empties list, then appends every maximal run of characters that are neither
// a space nor ";", in order, unchanged (no case folding, no removal of
// duplicates). Text made only of separators gives an empty list.
void ParseMasks(std::string_view text, std::vector<std::string>& list);

}  // namespace morvick
