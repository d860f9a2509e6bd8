#include "connector_window.h"

#include <QWidget>

// Stub bodies until the window lands.
ConnectorWindow::ConnectorWindow(ConnectorEnvironment environment, QObject *parent)
    : QObject(parent), env(std::move(environment)) {}
ConnectorWindow::~ConnectorWindow() = default;
void ConnectorWindow::buildWindow() {}
