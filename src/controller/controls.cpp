#include "connector_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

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

void ConnectorWindow::focusChanged(QWidget *old, QWidget *now)
{
    const auto inWindow = [this](const QWidget *widget) { return widget && widget->window() == window.get(); };
    if (now == views.deviceName) {
        // Tab and a click hand focus over from a control still in use. Qt's
        // own choices come from none (the window being activated) or from a
        // control just disabled or hidden; those are not the user's, and the
        // focus goes back to the window, unless a press on the field put it
        // there (namePressed, before or with this focus). From another window
        // (a closed sheet) it is the field's own focus coming back.
        if (inWindow(old) && !nameFocusedByUser)
            nameFocusedByUser = old->isEnabled() && old->isVisible();
        if (!nameFocusedByUser)
            window->setFocus();
    } else if (old == views.deviceName && window && window->focusWidget() != views.deviceName) {
        // Gone for good: to another control, or nowhere because the field was
        // disabled (Return sends the name and disables it). A window switch
        // leaves the field the window's focus and keeps it the user's.
        nameFocusedByUser = false;
    }
}

void ConnectorWindow::namePressed()
{
    // Called for the field's focus that a press gives (its FocusIn says so)
    // and for the press itself. In an active window the focus comes first,
    // from none when nothing inside had it yet; in an inactive one it shows
    // only once the window is activated, and then arrives from none as an
    // activation's would, after the press: either is remembered here.
    // Compositors activate the window in either order with the press.
    if (views.deviceName->isEnabled() && views.deviceName->focusPolicy() & Qt::ClickFocus)
        nameFocusedByUser = true;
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

void ConnectorWindow::refocusAfterAction()
{
    if (!focusLostToAction || mutating || !window)
        return;
    // Moved on by the user meanwhile: theirs to keep.
    QWidget *now = window->focusWidget();
    if (now && now != focusAfterDisabling && now != window.get() && now->isEnabled()) {
        focusLostToAction = false;
        return;
    }
    // The control used again when it still does something, or the one the
    // new state offers; after a failure, starting the connection over. The
    // name field is the user's to enter.
    QList<QWidget *> next;
    if (focusBeforeAction && focusBeforeAction != views.deviceName)
        next << focusBeforeAction;
    if (actionError)
        next << views.connect;
    next << views.disconnect << views.connect << views.retry << views.reset;
    for (QWidget *control : next) {
        if (control->isVisible() && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            focusLostToAction = false;
            return;
        }
    }
}

void ConnectorWindow::providerChanged()
{
    providerEdited = !savedProvider || selectedProvider() != *savedProvider;
    updateConnectionControls();
}
