// ParseMasks against a plain split: a pattern is a maximal run of bytes that
// are neither " " nor ";".

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "text/mask_list.h"

namespace {

std::vector<std::string> referenceSplit(const std::string& text) {
    std::vector<std::string> out;
    std::string run;
    for (char c : text) {
        if (c == ' ' || c == ';') {
            if (!run.empty()) out.push_back(run);
            run.clear();
        } else {
            run += c;
        }
    }
    if (!run.empty()) out.push_back(run);
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& p : v) s += "[" + p + "]";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> list{"left over", "from before"};  // must be emptied first
    morvick::ParseMasks(text, list);
    const auto want = referenceSplit(text);
    if (list != want) morvick::fuzz::mismatch("ParseMasks", joined(list), joined(want));
    return 0;
}
