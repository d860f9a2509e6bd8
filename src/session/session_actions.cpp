#include "connector_session.h"

#include <QTextBoundaryFinder>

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

void ConnectorSession::act(const QString &path, const QJsonObject &body)
{
    if (current.serviceBusy || current.serviceStopped || current.mutating)
        return;
    current.actionError.reset();
    current.mutating = true;
    // The next document frees the controls again, by its own state.
    emit actionStarted();
    clearCode();
    emit pairHintChanged(QStringLiteral("正在处理，请稍候…"));
    request(path, body);
}

void ConnectorSession::connect(const QString &deviceName, const QString &provider)
{
    const QJsonObject body{
        {QStringLiteral("deviceName"), preparedDeviceName(deviceName)},
        {QStringLiteral("relayProvider"), provider},
    };
    act(QStringLiteral("/api/connector/start"), body);
}

void ConnectorSession::disconnect()
{
    act(QStringLiteral("/api/connector/stop"), QJsonObject());
}

void ConnectorSession::retry()
{
    // Without a status the service is unavailable, stopped or failed to
    // start: retrying starts it.
    if (current.serviceStopped || current.serviceError || !current.lastStatus) {
        bootService();
        return;
    }
    act(QStringLiteral("/api/connector/desktop/detect"), QJsonObject());
}

void ConnectorSession::resetPairing()
{
    act(QStringLiteral("/api/connector/pairing/reset"), QJsonObject());
}

void ConnectorSession::editName()
{
    current.nameEdited = true;
}

void ConnectorSession::pickProvider(const QString &provider)
{
    current.providerEdited = !current.savedProvider || provider != *current.savedProvider;
    emit controlsChanged();
}
