/*
 * Returns string literals, which stay valid for the whole run.
 */
#include "platform/desktop_texts.h"

namespace mrv {

const char* system_name() {
    return "Windows";
}

const char* autostart_caption() {
    return "Запускать вместе с Windows";
}

}  // namespace mrv
