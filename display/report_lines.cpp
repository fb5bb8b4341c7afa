#include "display/report_lines.h"

namespace morvick {

std::string wrappedLine(const std::string& head, const std::string& text) {
    constexpr std::size_t kWidth = 79;
    const std::size_t indent = head.size();
    std::string out = head, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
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
