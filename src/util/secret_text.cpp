#include "util/secret_text.h"

#include <string_view>

namespace mrv {

std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    const std::string_view mark = SECRET_MARK;
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // Past the mark: a secret that holds the mark itself would be found again in it.
        for (auto at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + mark.size()))
            text.replace(at, secret.size(), mark);
    }
    return text;
}

}  // namespace mrv
