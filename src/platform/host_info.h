#pragma once
// What a program may tell a site about the computer it runs on.

#include <string>

namespace mrv {

// The computer's network name, as UTF-8 (bytes that are not become U+FFFD); empty when the
// system does not say.
std::string host_name();
// The system, its version and the machine, e.g. "Linux 6.1.0-18-amd64 x86_64" or
// "Windows 10.0.19045 x86_64"; UTF-8 like the name.
std::string os_description();

}  // namespace mrv
