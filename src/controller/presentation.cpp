#include "connector_window.h"

// Stub bodies until presentation lands.
void ConnectorWindow::clearCode() {}
void ConnectorWindow::renderUnavailable() {}
void ConnectorWindow::updateExpiry() {}
void ConnectorWindow::renderState(const DesktopState &) {}
