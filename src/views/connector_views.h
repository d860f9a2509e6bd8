#pragma once

#include <QRect>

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

// Where the connect and retry buttons stand in their card. The stop button
// takes the connect button's place while that one is hidden, otherwise the
// retry button's, at the retry button's height either way.
inline constexpr QRect kConnectPlace(14, 222, 276, 32);
inline constexpr QRect kRetryPlace(14, 255, 276, 29);

// Builds every view of the window in layout order inside window (a fixed-size
// top-level whose content is a ConnectorCanvas) and returns the kept ones.
ConnectorViews buildConnectorLayout(QWidget *window);
