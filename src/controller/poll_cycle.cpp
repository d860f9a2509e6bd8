/*
 * Passes timer ticks, requests and the window's return from minimised on to the session.
 */
#include "connector_window.h"

void ConnectorWindow::tick()
{
    connector.tick();
}

void ConnectorWindow::request(const QString &path, const std::optional<QJsonObject> &body)
{
    connector.request(path, body);
}

void ConnectorWindow::windowDidDeminiaturize()
{
    connector.pollNow();
}
