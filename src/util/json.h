#pragma once
// The JSON value the program uses where it meets the site and its files: members keep the order
// they were written in, so what the program writes reads in the order people expect.

#include <nlohmann/json.hpp>

namespace mrv {

using Json = nlohmann::ordered_json;

}  // namespace mrv
