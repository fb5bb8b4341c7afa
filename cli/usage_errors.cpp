/*
 * Rewrites the option parser's errors and leftover arguments as one-line refusals in the program's
 * own words. parseErrorText matches a CLI11 message against fixed patterns and rebuilds it.
 * extrasText judges the arguments the parser left over. reportParseError and reportUsageError both
 * print the refusal in one shared form and return 2. A help or version request instead goes to
 * `out` with 0. helpWrapped folds a help description into a fixed width by words.
 */
#include "cli/usage_errors.h"

#include <regex>
#include <sstream>

namespace morvick::cli {

// The first pattern that matches the whole message decides the result; "--threads: At Most 1
// required but received 2" becomes "'--threads' takes one value, and was given 2".
std::string parseErrorText(const CLI::ParseError& e) {
    const std::string what = e.what();
    std::smatch m;
    // CLI11 2.x's texts, matched whole; anything else keeps its words.
    static const std::regex missing(R"(^(.*): (\d+) required (\S+) missing$)");
    static const std::regex atMost(R"(^(.*): At Most (\d+) required but received (\d+)$)");
    static const std::regex atLeast(R"(^(.*): At least (\d+) required but received (\d+)$)");
    static const std::regex exactly(R"(^Expected (exactly|at least) (\d+) arguments to (.*), got (\d+)$)");
    static const std::regex convert(R"(^Could not convert: (.*) = (.*)$)");
    static const std::regex flagValue(R"(^(.*): too many inputs for a flag$)");
    static const std::regex notAllowed(R"(^The value (.*) is not an allowed value for (.*)$)");
    static const std::regex required(R"(^(.*) is required$)");
    static const std::regex extras(R"(^The following arguments? (?:was|were) not expected: (\S+).*$)");
    const auto quoted = [](const std::string& name) { return "'" + name + "'"; };
    // m[3] is the kind the parser names, so "--mask: 1 required TEXT missing" gives "option
    // '--mask' needs a value (TEXT)".
    if (std::regex_match(what, m, missing)) return "option " + quoted(m[1]) + " needs a value (" + m[3].str() + ")";
    if (std::regex_match(what, m, atMost))
        return quoted(m[1]) + " takes " + (m[2] == "1" ? std::string("one value") : m[2].str() + " values") +
               ", and was given " + m[3].str();
    if (std::regex_match(what, m, atLeast))
        return quoted(m[1]) + " needs at least " + m[2].str() + (m[2] == "1" ? " value" : " values") + ", not " +
               m[3].str();
    if (std::regex_match(what, m, exactly))
        return quoted(m[3]) + " needs " + m[1].str() + " " + m[2].str() + " values, not " + m[4].str();
    if (std::regex_match(what, m, convert)) return quoted(m[2]) + " is no value for " + quoted(m[1]);
    if (std::regex_match(what, m, notAllowed)) return quoted(m[1]) + " is no value for " + quoted(m[2]);
    if (std::regex_match(what, m, flagValue)) return "option " + quoted(m[1]) + " takes no value";
    if (std::regex_match(what, m, required)) return m[1].str() + " must be given";
    // Only the first extra argument is named, cut at its '=', so "--bogus=3" is reported as
    // unknown option '--bogus'; a lone "-" is an argument, not an option.
    if (std::regex_match(what, m, extras))
        return (m[1].str().size() > 1 && m[1].str()[0] == '-' ? "unknown option " : "unexpected argument ") +
               quoted(m[1].str().substr(0, m[1].str().find('=')));
    std::string text = what;
    // Only an ASCII capital at the start is lowered, so the text reads on after "PROGRAM: ".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string extrasText(const std::vector<std::string>& remaining, const char* positional) {
    // The parser leaves "--" among the extras even where it ended the
    // options, as it does for every script that quotes a directory after
    // it; what follows it is no option, whatever its first character.
    bool optionsEnded = false;
    const std::string* second = nullptr;
    for (const std::string& a : remaining) {
        if (a == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        // Before "--", a leftover longer than one character that starts with '-' is reported at
        // once, even after a positional one, and cut at '='.
        if (!optionsEnded && a.size() > 1 && a[0] == '-') return "unknown option '" + a.substr(0, a.find('=')) + "'";
        // The first leftover that is no option is the one named; remaining {"b", "c"} with
        // "DIRECTORY" gives "one DIRECTORY at most, and 'b' is a second". A second "--" counts as
        // such an argument.
        if (!second) second = &a;
    }
    if (!second) return {};
    return std::string("one ") + positional + " at most, and '" + *second + "' is a second";
}

int reportParseError(const CLI::App& app, const CLI::ParseError& e, const std::string& program, std::ostream& out,
                     std::ostream& err) {
    // CLI11 raises --help and --version as ParseErrors carrying the success code; app.exit prints
    // them to `out`, and whatever it would write to the error stream goes into a buffer that is
    // dropped.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        std::ostringstream ignored;
        app.exit(e, out, ignored);
        return 0;
    }
    return reportUsageError(parseErrorText(e), program, err);
}

// Breaks only at spaces and newlines, so a word wider than `width` stands alone past it. With
// width 10, "aa bb cc dd" gives "aa bb cc\ndd", since 8 + 1 + 2 = 11 exceeds 10. The loop runs up
// to at == size so that the word after the last separator is still added.
std::string helpWrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // A newline in the text ends the output line there, whatever its length.
        if (end < text.size() && text[end] == '\n') {
            out += line + "\n";
            line.clear();
        }
        at = end + 1;
    }
    return out + line;
}

int reportUsageError(const std::string& text, const std::string& program, std::ostream& err) {
    err << program << ": " << text << "\n" << "Try '" << program << " --help' for more.\n";
    return 2;
}

}  // namespace morvick::cli
