// bench_WindowShown TITLE [SECONDS]: waits on $DISPLAY for a top-level window titled exactly TITLE
// to be mapped (with no window manager, mapped on the root window is viewable) and prints the
// wall-clock time it saw that, in seconds since the epoch (as bash's EPOCHREALTIME). It prints
// "ready" once it listens, so that a bench starts the program only then and misses no map. Exits 1
// when no such window is mapped within SECONDS (30).
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

std::string title(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TITLE [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 30;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    std::printf("ready\n");
    std::fflush(stdout);

    const double deadline = now() + seconds;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const double seen = now();
            const std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned(event);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (title(connection, map->window) != wanted) continue;
            std::printf("%.6f\n", seen);
            xcb_disconnect(connection);
            return 0;
        }
        if (xcb_connection_has_error(connection)) break;
        poll(&descriptor, 1, 100);
    }
    xcb_disconnect(connection);
    return 1;
}
