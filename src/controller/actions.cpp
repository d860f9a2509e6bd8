#include "connector_window.h"

#include "connector_client.h"
#include "connector_label.h"
#include "connector_sheet.h"
#include "presentation_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QWidget>

namespace {

constexpr qsizetype kDeviceNameLimit = 100;

// The name as the user meant it: no surrounding blanks, and at most 100 UTF-16
// code units without splitting an emoji or a letter from its combining marks.
QString preparedDeviceName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.size() <= kDeviceNameLimit)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    graphemes.setPosition(kDeviceNameLimit);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return name.left(graphemes.position());
}

} // namespace

void ConnectorWindow::act(const QString &path, const QJsonObject &body)
{
    if (serviceBusy || serviceStopped || mutating)
        return;
    actionError.reset();
    mutating = true;
    // Focus in another program's window, or on the window itself, is left
    // where it is.
    focusBeforeAction = QApplication::activeWindow() && window ? window->focusWidget() : nullptr;
    if (focusBeforeAction == window.get())
        focusBeforeAction = nullptr;
    // The next document frees the controls again, by its own state.
    views.relayProvider->setEnabled(false);
    views.reset->setEnabled(false);
    views.retry->setEnabled(false);
    views.disconnect->setEnabled(false);
    views.connect->setEnabled(false);
    views.deviceName->setEnabled(false);
    focusLostToAction = focusBeforeAction && !focusBeforeAction->isEnabled();
    focusAfterDisabling = window->focusWidget();
    clearCode();
    views.pairHint->setFullText(QStringLiteral("正在处理，请稍候…"));
    request(path, body);
}

void ConnectorWindow::connect()
{
    const QJsonObject body{
        {QStringLiteral("deviceName"), preparedDeviceName(views.deviceName->text())},
        {QStringLiteral("relayProvider"), selectedProvider()},
    };
    act(QStringLiteral("/api/connector/start"), body);
}

void ConnectorWindow::downloadUpdate()
{
    // Checked once more at the click: only a plain https page on a named host
    // goes to the browser.
    if (!updateURL)
        return;
    const QUrl &page = *updateURL;
    if (page.scheme().toLower() != u"https" || page.host().isEmpty() || !page.userName().isEmpty()
        || !page.password().isEmpty())
        return;
    QDesktopServices::openUrl(page);
}

void ConnectorWindow::disconnect()
{
    act(QStringLiteral("/api/connector/stop"), QJsonObject());
}

void ConnectorWindow::retry()
{
    // "启动连接器" is the title the unavailable state gives the button.
    if (serviceStopped || serviceError || views.retry->text() == u"启动连接器") {
        bootService();
        return;
    }
    act(QStringLiteral("/api/connector/desktop/detect"), QJsonObject());
}

void ConnectorWindow::resetPairing()
{
    const QString resetPath = QStringLiteral("/api/connector/pairing/reset");
    if (!paired) {
        act(resetPath, QJsonObject());
        return;
    }
    // Modal to the window only: polls and the countdown go on meanwhile.
    QMessageBox *question = connectorSheet(window.get(), QStringLiteral("解除手机配对？"),
                                           QStringLiteral("已配对的手机会断开。你可以用新二维码重新连接。"));
    QPushButton *unpair = question->addButton(QStringLiteral("解除配对"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    question->setDefaultButton(unpair);
    QObject::connect(question, &QMessageBox::finished, this, [this, question, unpair, resetPath] {
        // The gate is the one at the time of the answer, not of the question.
        if (question->clickedButton() == unpair)
            act(resetPath, QJsonObject());
    });
    question->open();
}

void ConnectorWindow::openBrowser()
{
    // The port is fixed and any account may hold it first: another
    // account's page would hand out that account's workbench and pairing
    // code. The refusal only explains; whatever the window shows or is
    // doing stays as it is.
    if (session && session->servedByOtherAccount()) {
        QMessageBox *refusal = connectorSheet(window.get(), QStringLiteral("无法打开连接页面"),
                                              otherAccountPortText(env.port));
        refusal->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        refusal->open();
        return;
    }
    QDesktopServices::openUrl(QUrl(connectorBase(env.port) + QStringLiteral("/connect.html")));
}
