#include "connector_window.h"

#include <QComboBox>
#include <QPushButton>

namespace {

const QString kMarrowfin = QStringLiteral("marrowfin");

// The stop button takes the connect button's place while that one is hidden,
// otherwise the retry button's.
constexpr QRect kStopInConnectPlace(14, 222, 276, 29);
constexpr QRect kStopInRetryPlace(14, 255, 276, 29);

} // namespace

void ConnectorWindow::controlTextDidChange()
{
    nameEdited = true;
}

QString ConnectorWindow::selectedProvider() const
{
    const QVariant provider = views.relayProvider ? views.relayProvider->currentData() : QVariant();
    return provider.isValid() ? provider.toString() : kMarrowfin;
}

void ConnectorWindow::updateConnectionControls()
{
    if (!lastStatus)
        return;
    const QString &status = *lastStatus;
    const bool free = !serviceBusy && !serviceStopped && !serviceError && !mutating;
    const bool connecting = status == u"connecting";
    const bool online = status == u"online";
    const bool offline = status == u"offline";
    const bool connectHidden = online && !providerEdited;

    views.relayProvider->setEnabled(free && !connecting);

    if (connecting)
        views.connect->setText(QStringLiteral("正在连接…"));
    else if (providerEdited)
        views.connect->setText(QStringLiteral("切换并连接"));
    else if (status == u"idle")
        views.connect->setText(QStringLiteral("开始连接"));
    else
        views.connect->setText(QStringLiteral("重新连接"));
    views.connect->setEnabled(free && !connecting && zorvaReady);
    views.connect->setHidden(connectHidden);

    views.disconnect->setHidden(!online && !connecting && !offline);
    views.disconnect->setEnabled(free);
    views.disconnect->setGeometry(connectHidden ? kStopInConnectPlace : kStopInRetryPlace);

    views.retry->setText(QStringLiteral("重新检测"));
    views.retry->setHidden(zorvaReady || zorvaChecking || online || connecting || offline);
    views.retry->setEnabled(free);
}

void ConnectorWindow::providerChanged()
{
    providerEdited = !savedProvider || selectedProvider() != *savedProvider;
    updateConnectionControls();
}
