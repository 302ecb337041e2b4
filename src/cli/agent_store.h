#pragma once
// The monitoring agent's own settings store, apart from the desktop program's, so that the two
// never overwrite each other's file.

#include <memory>
#include <string>

#include "settings/config.h"

namespace mrv::cli {

inline constexpr const char* AGENT_FOLDER = "MiravelAgent";
inline constexpr const char* DESKTOP_FOLDER = "MiravelPC";

// The agent's store. An agent registered earlier by a version that kept its token in the desktop
// program's store is moved over the first time: the token and id leave that store (the API key
// stays there too, for the desktop's catalogue). `moved` says whether that happened now.
std::shared_ptr<Config> open_agent_store(bool& moved);

}  // namespace mrv::cli
