/*
 * Supplies the production clocks and facts as callables, so each call reads a current value; port
 * keeps its default.
 */
#include "connector_environment.h"

#include <QDateTime>

#include <chrono>

ConnectorEnvironment ConnectorEnvironment::system()
{
    ConnectorEnvironment env;
    env.uptime = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    env.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    env.facts = systemInstallFacts;
    return env;
}
