/*
 * Builds the connector window on the system environment, with both clocks replaced by the
 * fixture's members.
 */
#include "window_fixture.h"

WindowTest::WindowTest()
{
    ConnectorEnvironment environment = ConnectorEnvironment::system();
    environment.nowMs = [this] { return nowMs; };
    environment.uptime = [this] { return uptime; };
    controller = std::make_unique<ConnectorWindow>(std::move(environment));
    controller->buildWindow();
}
