/*
 * Gates JSON from outside before parsing it. One pass counts how deeply brackets nest outside
 * strings, and parseOutsideJson refuses text that nests past kMaxJsonDepth. Otherwise it parses
 * the text and turns the parser's exceptions and an allocation failure into a problem text.
 */
#include "display/json_text.h"

#include <new>

namespace morvick {

int jsonNestingDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash inside a string makes the next character literal, so an escaped quote
            // does not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The scan returns as soon as the depth passes the limit: with limit 64, the 65th
            // nested opening bracket returns 65 without reading the rest.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

JsonText parseOutsideJson(std::string_view text) {
    JsonText out;
    if (jsonNestingDepth(text) > kMaxJsonDepth) {
        out.problem = "arrays or objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return out;
    }
    try {
        out.value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // parse_error, and out_of_range for a number no double holds (1e400).
        out.problem = e.what();
    } catch (const std::bad_alloc&) {
        out.problem = "out of memory";
    }
    return out;
}

}  // namespace morvick
