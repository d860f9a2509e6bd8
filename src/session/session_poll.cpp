#include "connector_session.h"

#include "connector_transport.h"
#include "presentation_texts.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <span>

namespace {

const QString kPollPath = QStringLiteral("/api/connector/desktop");
const QString kStartPath = QStringLiteral("/api/connector/start");
const QString kFallbackActionError = QStringLiteral("连接器未能完成操作，请稍后重试。");

constexpr double kPollInterval = 2.0;
// Inside the startup window the service is still coming up: try again at the
// next tick instead of waiting a full interval.
constexpr double kStartupRetry = 0.15;

// The connector explains a failed action in {"error": "..."}; anything else
// gets the general message. An empty explanation is the service choosing to
// say nothing: none is set, and the document's own notice stays in view.
std::optional<QString> actionErrorText(const ConnectorAnswer &answer)
{
    if (answer.overLimit || answer.body.isEmpty())
        return kFallbackActionError;
    QJsonParseError error;
    const QJsonDocument reply = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !reply.isObject())
        return kFallbackActionError;
    const QJsonValue text = reply.object().value(QLatin1String("error"));
    if (!text.isString())
        return kFallbackActionError;
    if (text.toString().isEmpty())
        return std::nullopt;
    return text.toString();
}

} // namespace

void ConnectorSession::tick()
{
    updateExpiry();
    if (current.serviceBusy || current.serviceStopped || current.serviceError || current.requesting)
        return;
    if (pollsPaused && pollsPaused())
        return;
    if (env.uptime() < current.nextPoll)
        return;
    request(kPollPath, std::nullopt);
}

void ConnectorSession::pollNow()
{
    current.nextPoll = 0;
    tick();
}

void ConnectorSession::request(const QString &path, const std::optional<QJsonObject> &body)
{
    const quint64 generation = ++current.requestGeneration;
    current.requesting = true;
    const bool action = body.has_value();
    auto completion = [this, path, generation, action](const ConnectorAnswer &answer) {
        handleAnswer(path, generation, action, answer);
    };
    // A request still in flight is left to finish; its answer is stale now.
    if (action)
        link->post(path, *body, std::move(completion));
    else
        link->get(path, std::move(completion));
}

void ConnectorSession::cancelRequests()
{
    if (link)
        link->cancelAll();
}

void ConnectorSession::handleAnswer(const QString &path, quint64 generation, bool action,
                                    const ConnectorAnswer &answer)
{
    // A later request, or a service start or stop, has made this answer stale.
    if (generation != current.requestGeneration)
        return;
    current.requesting = false;

    if (action) {
        current.mutating = false;
        if (answer.servedByOtherAccount)
            current.actionError = otherAccountPortText(env.port);
        else if (!answer.succeeded)
            current.actionError = actionErrorText(answer);
        else if (path == kStartPath)
            current.providerEdited = false;
        // The document that follows shows the action's effect and frees the controls.
        pollNow();
        return;
    }

    const double now = env.uptime();
    current.servedByOtherAccount = answer.servedByOtherAccount;
    const std::span<const char> body(answer.body.constData(), std::size_t(answer.body.size()));
    DesktopState document;
    const bool valid = answer.succeeded && !answer.overLimit && desktopIntake(body, desktopBuffer)
        && desktopParse(desktopBuffer.data(), document);
    if (valid) {
        current.startupDeadline = 0;
        showDocument(document);
        current.nextPoll = now + kPollInterval;
        return;
    }
    if (now >= current.startupDeadline)
        showUnavailable();
    current.nextPoll = now + (current.startupDeadline > now ? kStartupRetry : kPollInterval);
}
