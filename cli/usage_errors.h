#pragma once
// The option parser's refusals in the program's own words, as du's and
// find's are: "morvick-cli: unknown option '--bogus'", then where to look.

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace morvick::cli {

// The refusal without the program's name: "option '--mask' needs a value
// (TEXT)", "'--threads' takes one value, not 2".
std::string parseErrorText(const CLI::ParseError& e);

// Arguments the parser left over (it is told to allow them, so that they
// come whole, not joined): "unknown option '--bogus'" for the first that
// looks like an option, else "one DIRECTORY at most, and 'b' is a second";
// empty when none is left.
std::string extrasText(const std::vector<std::string>& remaining, const char* positional);

// Help and version go to `out` (exit 0); a refusal goes to `err` as
// "PROGRAM: text" and "Try 'PROGRAM --help' for more." (exit 2).
int reportParseError(const CLI::App& app, const CLI::ParseError& e, const std::string& program, std::ostream& out,
                     std::ostream& err);

// Prints a refusal of our own the same way; always 2.
int reportUsageError(const std::string& text, const std::string& program, std::ostream& err);

// --help within 80 columns: the option's column is this wide, and each
// description is wrapped at its spaces to the rest of the 79 (CLI11 puts a
// wrapped line under the description's first).
inline constexpr std::size_t kHelpColumn = 24;
std::string helpWrapped(const std::string& text, std::size_t width = 79 - kHelpColumn);

}  // namespace morvick::cli
