#include "connector_window.h"

// Stub bodies until the user actions land.
void ConnectorWindow::act(const QString &, const QJsonObject &) {}
void ConnectorWindow::connect() {}
void ConnectorWindow::downloadUpdate() {}
void ConnectorWindow::disconnect() {}
void ConnectorWindow::retry() {}
void ConnectorWindow::resetPairing() {}
void ConnectorWindow::openBrowser() {}
