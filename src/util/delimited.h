#pragma once
// Rows of text fields for other programs and spreadsheets: CSV (RFC 4180 quoting, CRLF line ends)
// and TSV (a tab between fields, LF line ends). A text that a spreadsheet would take for a
// formula starts with an apostrophe in both; a plain number stays a number.

#include <string>
#include <vector>

namespace mrv {

std::string csv_row(const std::vector<std::string>& fields);
// A tab, CR or LF inside a field, which TSV cannot quote, becomes a space.
std::string tsv_row(const std::vector<std::string>& fields);

}  // namespace mrv
