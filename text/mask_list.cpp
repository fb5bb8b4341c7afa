/*
 * Splits mask text on spaces and semicolons.
 */
#include "text/mask_list.h"

namespace morvick {

void ParseMasks(std::string_view text, std::vector<std::string>& list) {
    list.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ';')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != ';') ++i;
        // Skips the empty run after trailing separators: "*.txt; " gives one mask.
        if (i > start) list.emplace_back(text.substr(start, i - start));
    }
}

}  // namespace morvick
