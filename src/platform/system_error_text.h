#pragma once
// The system's own words for an error number (errno here, a Win32 or Winsock code on Windows),
// in UTF-8 and without the closing full stop or line break.

#include <string>

namespace mrv {

std::string system_error_text(int error);

}  // namespace mrv
