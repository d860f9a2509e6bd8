#pragma once

#include "install_facts.h"
#include "result.h"

#include <QStringList>

#include <chrono>

// Runs the service-control executable with arguments (no shell), its output
// discarded, and waits for it to end. Its exit status, or the signal number
// when it was killed; fails when it could not be started or was ended for
// running past the facts' limit.
Result<int> launchctl(const InstallFacts &facts, const QStringList &arguments);

// The longest one call can take: the facts' limit, then the wait for a call
// ended at it to be reaped.
std::chrono::milliseconds longestCall(const InstallFacts &facts);
