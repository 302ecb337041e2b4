#include "platform/desktop_texts.h"

namespace mrv {

const char* system_name() {
    return "Linux";
}

// Desktop sessions start their autostart entries as the user logs in.
const char* autostart_caption() {
    return "Запускать при входе в систему";
}

}  // namespace mrv
