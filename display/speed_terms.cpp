#include "display/speed_terms.h"

namespace morvick {

std::optional<double> headlineBytesPerSecond(const nlohmann::json& run) {
    if (!run.is_object()) return std::nullopt;
    // A fleet's own figure is already bytes over its span, earliest start to
    // latest end: the same meaning, taken as it stands.
    if (const auto k = run.find("kind"); k != run.end() && *k == "fleet") {
        const auto b = run.find("bytes_per_second");
        if (b != run.end() && b->is_number()) return b->get<double>();
        return std::nullopt;
    }
    // The main window's figure is this division rounded down to whole bytes
    // a millisecond; from the totals it keeps the digits a slow share needs.
    const auto bytes = run.find("processed_bytes");
    const auto ms = run.find("elapsed_ms");
    if (bytes != run.end() && ms != run.end() && bytes->is_number() && ms->is_number() && ms->get<double>() > 0)
        return bytes->get<double>() / ms->get<double>() * 1000;
    if (const auto s = run.find("speed_bytes_per_ms"); s != run.end() && s->is_number())
        return s->get<double>() * 1000;
    return std::nullopt;
}

}  // namespace morvick
