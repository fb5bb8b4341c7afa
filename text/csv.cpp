/*
 * Writes and reads comma-separated text. csvRow runs each field through csvField and ends the row
 * with CRLF. parseCsv walks the text once, gathering characters into field, fields into record and
 * records into the result; one malformed quote gives nullopt, not the records read before it.
 */
#include "text/csv.h"

namespace morvick {

std::string csvField(std::string_view value) {
    // A leading or trailing space also forces quotes, so the space stays inside them.
    const bool quote = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    for (const char c : value) {
        // Each inner quote is doubled: say "hi" becomes "say ""hi""".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string csvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) row.push_back(',');
        row += csvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

std::optional<std::vector<std::vector<std::string>>> parseCsv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n) return std::nullopt;  // a quote left open
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(text[i++]);
            }
            // Only a comma, CR, LF or the end may follow a closing quote, so "a"b gives nullopt.
            if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') return std::nullopt;
        } else {
            while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') field.push_back(text[i++]);
        }
        record.push_back(std::move(field));
        field.clear();
        if (i >= n) break;
        if (text[i] == ',') {
            ++i;
            // Text ending in a comma, such as a, gives two fields; without this the loop stops
            // with one.
            if (i == n) record.emplace_back();  // a last empty field
            continue;
        }
        // A lone CR ends a record as well.
        if (text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        records.push_back(std::move(record));
        record.clear();
    }
    // Adds a last record that has no line end; after a final line break, record is already empty.
    if (!record.empty()) records.push_back(std::move(record));
    return records;
}

}  // namespace morvick
