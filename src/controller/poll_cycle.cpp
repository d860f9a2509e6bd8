#include "connector_window.h"

// Stub bodies until the poll cycle lands.
void ConnectorWindow::request(const QString &, const std::optional<QJsonObject> &) {}
void ConnectorWindow::tick() {}
