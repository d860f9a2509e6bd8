// A person's hands and a task bar on KWin: its fake input for the pointer and
// the keyboard, its window management for the windows, and activation tokens
// as a launcher hands them out. KWin offers the first two, and privileged
// tokens, only to a program a desktop file lists with their interfaces. Reads
// one command a line on standard input and answers each once KWin has taken it:
//   move X Y       the pointer to X, Y of the layout
//   click          a left click where the pointer is
//   type TEXT      Ctrl+A, then TEXT (lower-case letters, digits and '-')
//   press KEY      Return or Escape
//   token          a new activation token, printed on a line of its own
//   window TITLE   "ACTIVE X Y WIDTH HEIGHT" of the window titled TITLE, or "none"
//   activate TITLE the window titled TITLE takes the focus, as from a task bar
// Ends at the end of its input.
#include "fake-input-client.h"
#include "plasma-window-management-client.h"
#include "wayland_helper.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <string>
#include <thread>

namespace {

struct Window {
    org_kde_plasma_window *handle = nullptr;
    std::string title;
    bool active = false;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool gone = false;
};

struct Globals {
    wl_seat *seat = nullptr;
    org_kde_kwin_fake_input *input = nullptr;
    org_kde_plasma_window_management *windows = nullptr;
    xdg_activation_v1 *activation = nullptr;
    std::list<Window> known;
};

void titleChanged(void *data, org_kde_plasma_window *, const char *title) { static_cast<Window *>(data)->title = title; }
void stateChanged(void *data, org_kde_plasma_window *, uint32_t flags)
{
    static_cast<Window *>(data)->active = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
}
void geometry(void *data, org_kde_plasma_window *, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    auto *window = static_cast<Window *>(data);
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
}
void unmapped(void *data, org_kde_plasma_window *) { static_cast<Window *>(data)->gone = true; }
void ignoreText(void *, org_kde_plasma_window *, const char *) {}
void ignoreNumber(void *, org_kde_plasma_window *, int32_t) {}
void ignoreUnsigned(void *, org_kde_plasma_window *, uint32_t) {}
void ignoreNothing(void *, org_kde_plasma_window *) {}
void ignoreParent(void *, org_kde_plasma_window *, org_kde_plasma_window *) {}
void ignoreMenu(void *, org_kde_plasma_window *, const char *, const char *) {}

const org_kde_plasma_window_listener kWindowListener {
    titleChanged, ignoreText, stateChanged, ignoreNumber, ignoreText, unmapped, ignoreNothing, ignoreParent, geometry,
    ignoreNothing, ignoreUnsigned, ignoreText, ignoreText, ignoreMenu, ignoreText, ignoreText, ignoreText};

void newWindow(void *data, org_kde_plasma_window_management *manager, uint32_t id)
{
    Window &window = static_cast<Globals *>(data)->known.emplace_back();
    window.handle = org_kde_plasma_window_management_get_window(manager, id);
    org_kde_plasma_window_add_listener(window.handle, &kWindowListener, &window);
}
void ignoreShowDesktop(void *, org_kde_plasma_window_management *, uint32_t) {}

// Bound at version 6, the first with the geometry: the later events never come.
const org_kde_plasma_window_management_listener kManagementListener {ignoreShowDesktop, newWindow, nullptr, nullptr,
                                                                     nullptr};

void announce(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *globals = static_cast<Globals *>(data);
    bindGlobal(globals->seat, registry, name, interface, wl_seat_interface, 1);
    bindGlobal(globals->input, registry, name, interface, org_kde_kwin_fake_input_interface, 4);
    if (bindGlobal(globals->windows, registry, name, interface, org_kde_plasma_window_management_interface, 6))
        org_kde_plasma_window_management_add_listener(globals->windows, &kManagementListener, globals);
    bindGlobal(globals->activation, registry, name, interface, xdg_activation_v1_interface, 1);
}

const wl_registry_listener kRegistryListener {announce, ignoreWithdrawal};

// The key of a character as on a US layout; 0 for one it does not have.
uint32_t keyOf(char c)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    static const uint32_t kLetterKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                           KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                           KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (const char *letter = std::strchr(kLetters, c); letter && c)
        return kLetterKeys[letter - kLetters];
    if (c == '0')
        return KEY_0;
    if (c >= '1' && c <= '9')
        return KEY_1 + uint32_t(c - '1');
    return c == '-' ? KEY_MINUS : 0;
}

// A person's key: held for a moment, with a pause before the next one.
void key(wl_display *display, org_kde_kwin_fake_input *input, uint32_t code, bool pressed)
{
    org_kde_kwin_fake_input_keyboard_key(input, code, pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_flush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(pressed ? 60 : 120));
}

const Window *windowTitled(const Globals &globals, const std::string &title)
{
    for (const Window &window : globals.known) {
        if (!window.gone && window.title == title)
            return &window;
    }
    return nullptr;
}

} // namespace

int main()
{
    Globals globals;
    wl_display *display = connectAndBind(kRegistryListener, &globals);
    if (!display)
        return 1;
    if (!globals.seat || !globals.input || !globals.windows || !globals.activation) {
        std::fprintf(stderr, "KWin offers no fake input, window management or activation to this program\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(globals.input, "zorva tests", "the end-to-end tests' pointer and keyboard");
    wl_display_roundtrip(display);

    return answerCommands(display, [&](const std::string &line) {
        std::string answer = "ok";
        double x = 0;
        double y = 0;
        if (std::sscanf(line.c_str(), "move %lf %lf", &x, &y) == 2) {
            org_kde_kwin_fake_input_pointer_motion_absolute(globals.input, wl_fixed_from_double(x), wl_fixed_from_double(y));
        } else if (line == "click") {
            org_kde_kwin_fake_input_button(globals.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(globals.input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (line.rfind("type ", 0) == 0) {
            key(display, globals.input, KEY_LEFTCTRL, true);
            key(display, globals.input, KEY_A, true);
            key(display, globals.input, KEY_A, false);
            key(display, globals.input, KEY_LEFTCTRL, false);
            for (const char c : line.substr(5)) {
                key(display, globals.input, keyOf(c), true);
                key(display, globals.input, keyOf(c), false);
            }
        } else if (line == "press Return" || line == "press Escape") {
            const uint32_t code = line == "press Return" ? KEY_ENTER : KEY_ESC;
            key(display, globals.input, code, true);
            key(display, globals.input, code, false);
        } else if (line == "token") {
            answer = newActivationToken(display, globals.activation);
        } else if (line.rfind("window ", 0) == 0) {
            wl_display_roundtrip(display);
            const Window *window = windowTitled(globals, line.substr(7));
            answer = window ? std::to_string(window->active) + ' ' + std::to_string(window->x) + ' ' + std::to_string(window->y)
                                  + ' ' + std::to_string(window->width) + ' ' + std::to_string(window->height)
                            : "none";
        } else if (line.rfind("activate ", 0) == 0) {
            wl_display_roundtrip(display);
            if (const Window *window = windowTitled(globals, line.substr(9)))
                org_kde_plasma_window_set_state(window->handle, ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                                ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
            else
                answer = "none";
        } else {
            answer = "unknown command";
        }
        return answer;
    });
}
