#include "display/report_lines.h"

namespace morvick {

std::string wrappedLine(const std::string& head, const std::string& text) {
    constexpr std::size_t kWidth = 79;
    const std::size_t indent = head.size();
    std::string out = head, line;
    std::size_t at = 0;
    while (at < text.size()) {
        // A number stays with the word after it, its unit or noun ("0.592
        // ms", "1200 files"): no break after a word that ends in a digit.
        std::size_t end = text.find(' ', at);
        while (end != std::string::npos && end > at && text[end - 1] >= '0' && text[end - 1] <= '9' &&
               end + 1 < text.size())
            end = text.find(' ', end + 1);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    return out + line + "\n";
}

}  // namespace morvick
