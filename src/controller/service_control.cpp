#include "connector_window.h"

// Stub bodies until service start and stop land.
void ConnectorWindow::bootService() {}
void ConnectorWindow::stopService() {}
