#include "connector_window.h"

// Stub bodies until the connection controls land.
void ConnectorWindow::controlTextDidChange() {}
QString ConnectorWindow::selectedProvider() const { return QStringLiteral("marrowfin"); }
void ConnectorWindow::updateConnectionControls() {}
void ConnectorWindow::providerChanged() {}
