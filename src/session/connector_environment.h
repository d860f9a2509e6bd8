#pragma once

#include "connector_port.h"
#include "install_facts.h"

#include <QtGlobal>

#include <functional>

// What the controller takes from the world: two clocks, the installer's facts
// and the connector's port. Production uses the system's; tests set their own.
struct ConnectorEnvironment {
    std::function<double()> uptime;   // monotonic seconds, for the poll schedule
    std::function<qint64()> nowMs;    // wall-clock milliseconds, for the pairing expiry
    std::function<InstallFacts()> facts;
    quint16 port = kConnectorPort;

    static ConnectorEnvironment system();
};
