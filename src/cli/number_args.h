#pragma once
// Checks of the numbers given on the command line.

#include <string>

namespace mrv::cli {

// Empty when `text` is a finite number within [low, high] (a whole one when `whole`), else why
// not, in one line.
std::string check_number(const std::string& text, double low, double high, bool whole);

}  // namespace mrv::cli
