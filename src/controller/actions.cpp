#include "connector_window.h"

#include "connector_client.h"
#include "connector_sheet.h"
#include "presentation_texts.h"
#include "update_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

void ConnectorWindow::act(const QString &path, const QJsonObject &body)
{
    connector.act(path, body);
}

void ConnectorWindow::blockForAction()
{
    // Focus in another program's window, or on the window itself, is left
    // where it is.
    focusBeforeAction = QApplication::activeWindow() && window ? window->focusWidget() : nullptr;
    if (focusBeforeAction == window.get())
        focusBeforeAction = nullptr;
    views.relayProvider->setEnabled(false);
    views.reset->setEnabled(false);
    views.retry->setEnabled(false);
    views.disconnect->setEnabled(false);
    views.connect->setEnabled(false);
    views.deviceName->setEnabled(false);
    focusLostToAction = focusBeforeAction && !focusBeforeAction->isEnabled();
    focusAfterDisabling = window->focusWidget();
}

void ConnectorWindow::connect()
{
    connector.connect(views.deviceName->text(), selectedProvider());
}

void ConnectorWindow::downloadUpdate()
{
    // Checked once more at the click.
    const std::optional<QUrl> &page = connector.state().updateURL;
    if (!page || !offerableUpdatePage(*page))
        return;
    QDesktopServices::openUrl(*page);
}

void ConnectorWindow::disconnect()
{
    connector.disconnect();
}

void ConnectorWindow::retry()
{
    connector.retry();
}

void ConnectorWindow::resetPairing()
{
    if (!connector.state().paired) {
        connector.resetPairing();
        return;
    }
    // Modal to the window only: polls and the countdown go on meanwhile.
    QMessageBox *question = connectorSheet(window.get(), QStringLiteral("解除手机配对？"),
                                           QStringLiteral("已配对的手机会断开。你可以用新二维码重新连接。"));
    QPushButton *unpair = question->addButton(QStringLiteral("解除配对"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    question->setDefaultButton(unpair);
    QObject::connect(question, &QMessageBox::finished, this, [this, question, unpair] {
        // The gate is the one at the time of the answer, not of the question.
        if (question->clickedButton() == unpair)
            connector.resetPairing();
    });
    question->open();
}

void ConnectorWindow::openBrowser()
{
    // The port is fixed and any account may hold it first: another
    // account's page would hand out that account's workbench and pairing
    // code. The refusal only explains; whatever the window shows or is
    // doing stays as it is.
    const quint16 port = connector.environment().port;
    if (connector.transport() && connector.transport()->servedByOtherAccount()) {
        QMessageBox *refusal = connectorSheet(window.get(), QStringLiteral("无法打开连接页面"),
                                              otherAccountPortText(port));
        refusal->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        refusal->open();
        return;
    }
    QDesktopServices::openUrl(QUrl(connectorBase(port) + QStringLiteral("/connect.html")));
}
