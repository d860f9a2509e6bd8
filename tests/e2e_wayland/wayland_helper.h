#pragma once

// What the Wayland helpers (the tests' hands on a compositor) share.
#include "xdg-activation-client.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

// Binds the global name of the registry to target, at version, where it is an
// interface the first one offered of; whether it did.
template <typename T>
bool bindGlobal(T *&target, wl_registry *registry, uint32_t name, const char *offered, const wl_interface &interface,
                uint32_t version)
{
    if (target || std::strcmp(offered, interface.name) != 0)
        return false;
    target = static_cast<T *>(wl_registry_bind(registry, name, &interface, version));
    return true;
}

// The helpers keep what they bound for as long as they run.
inline void ignoreWithdrawal(void *, wl_registry *, uint32_t) {}

// Connects to the compositor of WAYLAND_DISPLAY and has listener announce its
// globals to data; the connection, or nothing, said on standard error.
inline wl_display *connectAndBind(const wl_registry_listener &listener, void *data)
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("no Wayland display\n", stderr);
        return nullptr;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &listener, data);
    wl_display_roundtrip(display);
    return display;
}

// A new activation token for the connector's window, as a launcher asks the
// compositor for one; empty when the connection ends first.
inline std::string newActivationToken(wl_display *display, xdg_activation_v1 *activation)
{
    static const xdg_activation_token_v1_listener listener {
        [](void *data, xdg_activation_token_v1 *, const char *token) { *static_cast<std::string *>(data) = token; }};
    std::string token;
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_set_app_id(request, "zorva-connector");
    xdg_activation_token_v1_add_listener(request, &listener, &token);
    xdg_activation_token_v1_commit(request);
    while (token.empty() && wl_display_dispatch(display) != -1) {
    }
    xdg_activation_token_v1_destroy(request);
    return token;
}

// Carries out the commands on standard input, one a line, until its end, and
// prints each one's answer on a line once the compositor has taken it; the
// program's exit status: 1 when the connection ends first.
inline int answerCommands(wl_display *display, const std::function<std::string(const std::string &)> &carryOut)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string answer = carryOut(line);
        if (wl_display_roundtrip(display) == -1)
            return 1;
        std::cout << answer << std::endl;
    }
    wl_display_disconnect(display);
    return 0;
}
