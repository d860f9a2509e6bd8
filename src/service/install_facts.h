#pragma once

#include "service_limits.h"

#include <QString>

#include <chrono>
#include <optional>
#include <sys/types.h>

// Everything the installer and remover learn from outside, gathered afresh at
// each call in production and filled with temporary folders in tests.
struct InstallFacts {
    QString home;
    uid_t uid = 0;
    QString bundlePath;      // as the bundle reports it, links unresolved
    QString executablePath;  // the running executable
    QString resourcePath;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> connectorBuild;  // Info.plist key ConnectorBuild
    QString serviceControl;  // the launchctl executable to run
    // A launchctl call still running after this long hangs: it is ended and
    // counts as failed. Normal calls take well under a second.
    std::chrono::milliseconds serviceControlLimit = servicelimits::kCallLimit;
    // How long a call ended for running past its limit may take to be reaped.
    std::chrono::milliseconds serviceControlEndWait = servicelimits::kChildEndWait;
};

// The running bundle's facts, the user's home and real user id, read now.
InstallFacts systemInstallFacts();
