#pragma once

#include "install_facts.h"
#include "launchctl.h"

#include <QString>

#include <optional>

// The launch agent that keeps the connector service running: installed or
// refreshed, booted, and removed again. Each function returns the failure
// text to show the user, or nothing on success. The overloads without facts
// read the running bundle, home and user afresh.
std::optional<QString> installService(const InstallFacts &facts);
std::optional<QString> installService();

std::optional<QString> removeService(const InstallFacts &facts);
std::optional<QString> removeService();

// Where the agent's property list lives; empty when the bundle has no identifier.
QString agentPath(const InstallFacts &facts);
QString agentPath();

// gui/<uid>/<identifier>; empty when the bundle has no identifier.
QString serviceTarget(const InstallFacts &facts);
QString serviceTarget();
