#pragma once
// Words of the window that depend on the operating system, as its users know them (UTF-8).

namespace mrv {

// The system's name: "Linux", "Windows".
const char* system_name();

// The caption of the switch that starts the program when the user logs on.
const char* autostart_caption();

}  // namespace mrv
