#include "connector_window.h"

#include "controls_look.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

const QString kMarrowfin = QStringLiteral("marrowfin");

} // namespace

void ConnectorWindow::controlTextDidChange()
{
    connector.editName();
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
    if (const std::optional<ControlsLook> look = controlsLook(connector.state()))
        showControls(*look);
}

void ConnectorWindow::showControls(const ControlsLook &look)
{
    views.relayProvider->setEnabled(look.providerEnabled);

    views.connect->setText(look.connectTitle);
    views.connect->setEnabled(look.connectEnabled);
    views.connect->setHidden(look.connectHidden);

    views.disconnect->setHidden(look.stopHidden);
    views.disconnect->setEnabled(look.stopEnabled);
    views.disconnect->setGeometry(look.stopInConnectPlace ? QRect(kConnectPlace.topLeft(), kRetryPlace.size())
                                                          : kRetryPlace);

    views.retry->setText(look.retryTitle);
    views.retry->setHidden(look.retryHidden);
    views.retry->setEnabled(look.retryEnabled);
}

void ConnectorWindow::refocusAfterAction()
{
    if (!focusLostToAction || connector.state().mutating || !window)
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
    if (connector.state().actionError)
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
    connector.pickProvider(selectedProvider());
}
