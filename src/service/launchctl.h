#pragma once

#include "install_facts.h"

#include <QStringList>

#include <chrono>

// Runs the service-control executable with arguments (no shell), its output
// discarded, and waits for it to end. Returns its exit status, the signal
// number when it was killed, or -1 when it could not be started or was ended
// for running past the facts' limit.
int launchctl(const InstallFacts &facts, const QStringList &arguments);
int launchctl(const QStringList &arguments);

// The longest one call can take: the facts' limit, then the wait for a call
// ended at it to be reaped.
std::chrono::milliseconds longestCall(const InstallFacts &facts);
