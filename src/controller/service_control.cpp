/*
 * Hands starting and stopping to the session, and puts the views into their starting state.
 */
#include "connector_window.h"

#include "connector_label.h"

#include <QComboBox>
#include <QPushButton>

void ConnectorWindow::bootService()
{
    connector.bootService();
}

void ConnectorWindow::stopService()
{
    connector.stopService();
}

void ConnectorWindow::showStarting()
{
    // Drops a pending return of the focus, so refocusAfterAction does nothing until another action
    // sets the flag.
    focusLostToAction = false;
    views.relayProvider->setEnabled(false);
    views.downloadUpdate->setEnabled(false);
    views.badge->setFullText(QStringLiteral("●  正在启动"));
    views.notice->setFullText(QString());
    views.pairHint->setFullText(QStringLiteral("正在启动连接器…"));
    views.retry->hide();
}
