#include "connector_window.h"

#include "connector_label.h"
#include "installer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include <functional>

namespace {

using ServiceJob = Result<void> (*)(const InstallFacts &);
using ServiceFinished = void (ConnectorWindow::*)(const std::optional<QString> &);

// Runs one launchctl-bound job off the main thread and hands its failure text
// back to the main thread; the job reads its facts there too (they come from
// files) and touches nothing of the controller. The controller may be gone by
// then: the answer goes through the application object and is dropped if so.
void runServiceJob(ServiceJob job, std::function<InstallFacts()> facts, ConnectorWindow *controller,
                   ServiceFinished finished)
{
    QObject *const application = QCoreApplication::instance();
    QThreadPool::globalInstance()->start(
        [job, facts = std::move(facts), application, target = QPointer(controller), finished] {
            const Result<void> done = job(facts());
            const std::optional<QString> failure =
                done.has_value() ? std::nullopt : std::optional<QString>(done.error());
            QMetaObject::invokeMethod(
                application,
                [target, finished, failure] {
                    if (target)
                        (target.data()->*finished)(failure);
                },
                Qt::QueuedConnection);
        });
}

} // namespace

void ConnectorWindow::bootService()
{
    if (serviceBusy)
        return;
    serviceBusy = true;
    serviceStopped = false;
    requesting = false;
    // Whatever is still in flight answers for a service that is being replaced.
    ++requestGeneration;
    serviceError.reset();
    actionError.reset();
    focusLostToAction = false;

    views.relayProvider->setEnabled(false);
    views.downloadUpdate->setEnabled(false);
    views.badge->setFullText(QStringLiteral("●  正在启动"));
    views.notice->setFullText(QString());
    views.pairHint->setFullText(QStringLiteral("正在启动连接器…"));
    views.retry->hide();

    runServiceJob(installService, env.facts, this, &ConnectorWindow::startFinished);
}

void ConnectorWindow::startFinished(const std::optional<QString> &failure)
{
    serviceBusy = false;
    // Polls that fail in the next ten seconds are the service still coming up.
    startupDeadline = env.uptime() + 10.0;
    nextPoll = 0;
    if (!failure) {
        tick();
        return;
    }
    serviceError = failure;
    renderUnavailable();
}

void ConnectorWindow::stopService()
{
    if (serviceBusy)
        return;
    serviceBusy = true;
    serviceStopped = true;
    mutating = false;
    focusLostToAction = false;
    requesting = false;
    ++requestGeneration;
    renderUnavailable();

    runServiceJob(removeService, env.facts, this, &ConnectorWindow::stopFinished);
}

void ConnectorWindow::stopFinished(const std::optional<QString> &failure)
{
    serviceBusy = false;
    serviceError = failure;
    renderUnavailable();
}
