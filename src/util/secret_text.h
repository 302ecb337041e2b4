#pragma once
// Texts with the secrets in them blanked out, before they reach a log or a message.

#include <string>
#include <vector>

namespace mrv {

inline constexpr const char* SECRET_MARK = "***";

// `text` with every occurrence of each non-empty one of `secrets` replaced by SECRET_MARK.
std::string without_secrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace mrv
