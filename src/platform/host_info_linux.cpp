#include "platform/host_info.h"

#include <glib.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace mrv {
namespace {

// The system gives bytes in whatever encoding the administrator used (a Latin-1 host name is
// allowed); what the program sends and shows is UTF-8, so a byte that is not becomes U+FFFD.
std::string utf8_text(const char* bytes) {
    gchar* valid = g_utf8_make_valid(bytes, -1);
    std::string text(valid);
    g_free(valid);
    return text;
}

}  // namespace

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return utf8_text(name);
}

std::string os_description() {
    utsname info{};
    if (uname(&info) != 0) return "Linux";
    return utf8_text((std::string(info.sysname) + " " + info.release + " " + info.machine).c_str());
}

}  // namespace mrv
