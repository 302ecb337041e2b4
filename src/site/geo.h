#pragma once
// Where the site locates the user: the provider and the city of the address the request came
// from. The window's header shows them and the saved measurement names the network by them.

#include <string>

#include "util/json.h"

namespace mrv {

struct Geo {
    std::string provider_name;
    std::string city;
    bool operator==(const Geo&) const = default;
};

// Texts as they are and numbers written out; anything else, and a reply that is no object,
// leaves a member empty.
void from_json(const Json& json, Geo& geo);

// "provider · city" of the known ones; empty when neither is known.
std::string place_of(const Geo& geo);

}  // namespace mrv
