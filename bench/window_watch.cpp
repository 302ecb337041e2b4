// mrv_window_watch: starts a program and says when its first window was mapped on the X display,
// as the X server saw it — no sleeps, no polling. Prints one JSON line
// {"pid": <the program's>, "mapped_ms": <exec to map>} and leaves the program running.
//
// Usage: mrv_window_watch PROGRAM [ARGS...]

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int fail(const char* why) {
    std::fprintf(stderr, "window watch: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: mrv_window_watch PROGRAM [ARGS...]");
    // The display refuses a connection now and then while it lets go of a program just killed;
    // a moment later it takes one again.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    for (int attempt = 1; xcb_connection_has_error(x) && attempt < 20; ++attempt) {
        xcb_disconnect(x);
        usleep(100000);
        x = xcb_connect(nullptr, nullptr);
    }
    if (const int error = xcb_connection_has_error(x); error != 0) {
        std::fprintf(stderr, "window watch: no X display (xcb error %d)\n", error);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    // Every window mapped as a child of the root: the program's top-level windows (with no window
    // manager, as under a bare Xvfb) or the manager's frames around them.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return fail("fork failed");
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // our output is the one JSON line
        execvp(argv[1], argv + 1);
        std::perror("exec");
        _exit(127);
    }
    while (xcb_generic_event_t* raw = xcb_wait_for_event(x)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (map->override_redirect) continue;  // menus and tool tips are not the window
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("{\"pid\": %d, \"mapped_ms\": %.1f}\n", static_cast<int>(child), ms);
        xcb_disconnect(x);
        return 0;
    }
    kill(child, SIGTERM);
    return fail("the X connection ended before a window was mapped");
}
