#pragma once

#include "install_facts.h"
#include "launchctl.h"
#include "result.h"

#include <QString>

// The launch agent that keeps the connector service running: installed or
// refreshed, booted, and removed again. Each fails with the text to show the
// user. The overloads without facts read the running bundle, home and user
// afresh.
Result<void> installService(const InstallFacts &facts);
Result<void> installService();

Result<void> removeService(const InstallFacts &facts);
Result<void> removeService();

// Where the agent's property list lives; empty when the bundle has no identifier.
QString agentPath(const InstallFacts &facts);

// gui/<uid>/<identifier>; empty when the bundle has no identifier.
QString serviceTarget(const InstallFacts &facts);
