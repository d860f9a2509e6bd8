#pragma once

#include "connector_state.h"

#include <QString>

#include <optional>

// How the connection controls look in a state with a status: the relay
// pop-up, the connect, stop and retry buttons.
struct ControlsLook {
    bool providerEnabled = false;
    QString connectTitle;
    bool connectEnabled = false;
    bool connectHidden = false;
    bool stopHidden = false;
    bool stopEnabled = false;
    // The stop button stands in the connect button's place while that one is
    // hidden, otherwise in the retry button's.
    bool stopInConnectPlace = false;
    QString retryTitle;
    bool retryHidden = false;
    bool retryEnabled = false;

    bool operator==(const ControlsLook &) const = default;
};

// None without a status: the controls then stay as the last look, or the
// unavailable state, left them.
std::optional<ControlsLook> controlsLook(const ConnectorState &state);
