#include "connector_session.h"

#include "installer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

using ServiceJob = Result<void> (*)(const InstallFacts &);
using ServiceFinished = void (ConnectorSession::*)(const std::optional<QString> &);

// Runs one launchctl-bound job off the main thread and hands its failure text
// back to the main thread; the job reads its facts there too (they come from
// files) and touches nothing of the session. The session may be gone by
// then: the answer goes through the application object and is dropped if so.
void runServiceJob(ServiceJob job, std::function<InstallFacts()> facts, ConnectorSession *session,
                   ServiceFinished finished)
{
    QObject *const application = QCoreApplication::instance();
    QThreadPool::globalInstance()->start(
        [job, facts = std::move(facts), application, target = QPointer(session), finished] {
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

void ConnectorSession::bootService()
{
    if (current.serviceBusy)
        return;
    current.serviceBusy = true;
    current.serviceStopped = false;
    current.requesting = false;
    // Whatever is still in flight answers for a service that is being replaced.
    ++current.requestGeneration;
    current.serviceError.reset();
    current.actionError.reset();
    emit serviceStarting();

    runServiceJob(installService, env.facts, this, &ConnectorSession::startFinished);
}

void ConnectorSession::startFinished(const std::optional<QString> &failure)
{
    current.serviceBusy = false;
    // Polls that fail in the next ten seconds are the service still coming up.
    current.startupDeadline = env.uptime() + 10.0;
    current.nextPoll = 0;
    if (!failure) {
        tick();
        return;
    }
    current.serviceError = failure;
    showUnavailable();
}

void ConnectorSession::stopService()
{
    if (current.serviceBusy)
        return;
    current.serviceBusy = true;
    current.serviceStopped = true;
    current.mutating = false;
    current.requesting = false;
    ++current.requestGeneration;
    emit serviceStopping();
    showUnavailable();

    runServiceJob(removeService, env.facts, this, &ConnectorSession::stopFinished);
}

void ConnectorSession::stopFinished(const std::optional<QString> &failure)
{
    current.serviceBusy = false;
    current.serviceError = failure;
    showUnavailable();
}
