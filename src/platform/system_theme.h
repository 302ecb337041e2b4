#pragma once
// The desktop's light or dark preference for applications.

namespace mrv {

// True when the user's system setting asks applications to be dark, and also whenever the setting
// cannot be read: dark is the program's own default. Never waits more than about a second.
bool system_dark();

}  // namespace mrv
