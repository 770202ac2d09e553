// Plugs a pointer into a wlroots compositor's seat, as a mouse plugged in does. A headless
// compositor has no input devices, and a seat without a pointer gives its programs no pointer
// events: the compositor's own seat commands then move and press a pointer that no program sees.
// And while a button is held, the compositor's command that moves the pointer tells the program
// under it nothing, so a drag needs the motion of a device.
// Usage: wayland_pointer                  keeps a pointer plugged in until it is ended; prints
//                                         "ready" once the seat has it
//        wayland_pointer <x> <y> <w> <h>  moves the pointer to the point x, y of a layout of
//                                         w by h pixels, as a mouse moves it, and ends
// with WAYLAND_DISPLAY naming the compositor.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The compositor's virtual pointer protocol, described as far as this program speaks it.
const wl_message pointerRequests[] = {{"motion", "udff", nullptr},
                                      {"motion_absolute", "uuuuu", nullptr},
                                      {"button", "uuu", nullptr},
                                      {"axis", "uuf", nullptr},
                                      {"frame", "", nullptr}};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5,
                                              pointerRequests,           0, nullptr};
enum PointerRequest : uint32_t { MotionAbsolute = 1, Frame = 4 };

const wl_interface *createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes}};
const wl_interface managerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};

struct Globals {
    wl_proxy *manager = nullptr;
    wl_seat *seat = nullptr;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, managerInterface.name) == 0)
        globals->manager =
            static_cast<wl_proxy *>(wl_registry_bind(registry, name, &managerInterface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void removed(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announced, removed};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 1 && argc != 5) {
        std::fprintf(stderr, "usage: %s [<x> <y> <width> <height>]\n", argv[0]);
        return 2;
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot connect to the compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager || !globals.seat) {
        std::fprintf(stderr, "the compositor offers no virtual pointers\n");
        return 1;
    }
    wl_proxy *pointer = wl_proxy_marshal_constructor(globals.manager, 0, &virtualPointerInterface,
                                                     globals.seat, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "the compositor gave no pointer\n");
        return 1;
    }
    if (argc == 5) {
        uint32_t place[4];
        for (int i = 0; i < 4; ++i)
            place[i] = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        // The compositor stamps the events of its own commands with this clock's milliseconds.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto milliseconds = uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
        wl_proxy_marshal(pointer, MotionAbsolute, milliseconds, place[0], place[1], place[2],
                         place[3]);
        wl_proxy_marshal(pointer, Frame);
        return wl_display_roundtrip(display) < 0 ? 1 : 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
