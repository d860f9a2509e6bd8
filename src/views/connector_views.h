#pragma once

class ConnectorLabel;
class ConnectorQRView;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The views the controller keeps, under the names it keeps them by.
struct ConnectorViews {
    ConnectorLabel *badge = nullptr;
    QLineEdit *deviceName = nullptr;
    ConnectorLabel *zorva = nullptr;
    ConnectorLabel *notice = nullptr;
    ConnectorLabel *projects = nullptr;
    ConnectorLabel *pairHint = nullptr;
    ConnectorLabel *pairDetail = nullptr;
    ConnectorLabel *updateNotice = nullptr;
    QPushButton *connect = nullptr;
    QPushButton *disconnect = nullptr;
    QPushButton *retry = nullptr;
    QPushButton *reset = nullptr;
    QPushButton *downloadUpdate = nullptr;
    QComboBox *relayProvider = nullptr;
    ConnectorQRView *qr = nullptr;
};

// Builds every view of the window in layout order inside window (a fixed-size
// top-level whose content is a ConnectorCanvas) and returns the kept ones.
ConnectorViews buildConnectorLayout(QWidget *window);
