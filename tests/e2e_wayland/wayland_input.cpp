// A pointer for the tests on a wlroots compositor, and activation tokens as a
// launcher hands them out. Reads one command a line on standard input and
// answers each once the compositor has taken it:
//   move X Y   the pointer to X, Y of the layout (in logical pixels)
//   click      a left click where the pointer is
//   token      a new activation token, printed on a line of its own
// Arguments: the layout's width and height. Ends at the end of its input.
#include "virtual-pointer-client.h"
#include "wayland_helper.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

namespace {

constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h

struct Globals {
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
    xdg_activation_v1 *activation = nullptr;
};

void announce(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    bindGlobal(globals->seat, registry, name, interface, wl_seat_interface, 1);
    bindGlobal(globals->pointers, registry, name, interface, zwlr_virtual_pointer_manager_v1_interface, 1);
    bindGlobal(globals->activation, registry, name, interface, xdg_activation_v1_interface, 1);
}

const wl_registry_listener kRegistryListener {announce, ignoreWithdrawal};

uint32_t now()
{
    timespec time {};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return uint32_t(time.tv_sec * 1000 + time.tv_nsec / 1000000);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LAYOUT-WIDTH LAYOUT-HEIGHT\n", argv[0]);
        return 2;
    }
    const uint32_t width = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const uint32_t height = uint32_t(std::strtoul(argv[2], nullptr, 10));
    Globals globals;
    wl_display *display = connectAndBind(kRegistryListener, &globals);
    if (!display)
        return 1;
    if (!globals.seat || !globals.pointers || !globals.activation) {
        std::fprintf(stderr, "the compositor offers no seat, virtual pointer or activation\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);

    return answerCommands(display, [&](const std::string &command) {
        std::string answer = "ok";
        unsigned x = 0;
        unsigned y = 0;
        if (std::sscanf(command.c_str(), "move %u %u", &x, &y) == 2) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "click") {
            zwlr_virtual_pointer_v1_button(pointer, now(), kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, now(), kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "token") {
            answer = newActivationToken(display, globals.activation);
        } else {
            answer = "unknown command";
        }
        return answer;
    });
}
