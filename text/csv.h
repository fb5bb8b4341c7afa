#pragma once
// Comma-separated values as RFC 4180 has them, so that names holding commas,
// quotes or line breaks come back whole from a spreadsheet or a parser.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

// The field as it goes in a row: in double quotes, inner quotes doubled, when
// it holds a comma, a quote, CR or LF, or starts or ends with a space; as it
// is otherwise.
std::string csvField(std::string_view value);

// The fields joined by commas, ended by CRLF.
std::string csvRow(const std::vector<std::string>& fields);

// Reads the records of a whole text: quoted fields may hold commas, doubled
// quotes and line breaks; records end with CRLF or LF, and a last record may
// lack its end. Nothing when the text is not well formed (a quote left open,
// or text after a closing quote).
std::optional<std::vector<std::vector<std::string>>> parseCsv(std::string_view text);

}  // namespace morvick
