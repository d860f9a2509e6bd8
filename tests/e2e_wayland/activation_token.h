#pragma once

// A new activation token for the connector's window, as a launcher asks the
// compositor for one; empty when the connection ends first.
#include "xdg-activation-client.h"

#include <wayland-client.h>

#include <string>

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
