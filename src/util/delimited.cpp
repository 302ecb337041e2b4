#include "util/delimited.h"

#include <cctype>
#include <string_view>

namespace mrv {
namespace {

// Whether `text` is a plain decimal number, as the figures are written: "-12.50", "17".
bool is_number(const std::string& text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == digits) return false;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == fraction) return false;
    }
    return i == text.size();
}

// A spreadsheet program takes a cell that begins like this for a formula, and a server's name
// or a connection's name is anybody's text. A leading apostrophe makes it text to those programs;
// a number stays a number.
std::string spreadsheet_safe(const std::string& text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string::npos ||
        is_number(text))
        return text;
    return "'" + text;
}

std::string csv_field(const std::string& field) {
    const std::string text = spreadsheet_safe(field);
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string tsv_field(const std::string& field) {
    std::string text = spreadsheet_safe(field);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

template <typename Field>
std::string row(const std::vector<std::string>& fields, char separator, const char* end,
                Field field) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        out += field(fields[i]);
    }
    return out + end;
}

}  // namespace

std::string csv_row(const std::vector<std::string>& fields) {
    return row(fields, ',', "\r\n", csv_field);
}

std::string tsv_row(const std::vector<std::string>& fields) {
    return row(fields, '\t', "\n", tsv_field);
}

}  // namespace mrv
