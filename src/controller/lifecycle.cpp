#include "connector_window.h"

// Stub bodies until the lifecycle lands.
void ConnectorWindow::applicationDidFinishLaunching() {}
void ConnectorWindow::applicationWillTerminate() {}
void ConnectorWindow::windowDidDeminiaturize() {}
