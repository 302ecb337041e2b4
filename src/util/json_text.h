#pragma once
// Text out of JSON values from the site and the settings file, whose members may be missing or of
// any type. Two readings, because the program needs both:
//  - json_text: the value as a text field holds it. Texts as they are, null empty, anything else
//    its JSON text (so an id sent as a number still reads back as that number).
//  - display_text: what a person is shown. Texts as they are, numbers written out (a whole value
//    sent as floating point reads as a whole number, like the site shows it), anything else empty.

#include <string>

#include "util/json.h"

namespace mrv {

// object[key], or null when `object` is no object or lacks the key.
const Json& json_member(const Json& object, const char* key);

std::string json_text(const Json& value);
// json_text(object[key]); empty when `object` is no object or lacks the key.
std::string json_member_text(const Json& object, const char* key);

std::string display_text(const Json& value);
// display_text(object[key]); empty when `object` is no object or lacks the key.
std::string display_member_text(const Json& object, const char* key);

// The JSON text of `value` for a person or the site to read (`indent` as for dump()). A text in
// it that is not valid UTF-8 has U+FFFD in place of its bad bytes: output must not fail on a text
// that got past the checks. A file the program reads back is written with json_file_text, which
// refuses such text instead.
std::string json_output(const Json& value, int indent = -1);

}  // namespace mrv
