#include "running_app.h"

#include "connector_probe.h"

#include <QFile>

QList<QByteArray> desktopLines()
{
    const DesktopReply reply = getDesktop();
    return reply.status == 200 ? reply.body.split('\n') : QList<QByteArray>();
}

RunningApp::RunningApp(const TestAccount &user, const QString &executable, const QStringList &environment)
    : errorLog(user.folder() + QStringLiteral("/window-errors.log"))
{
    process.setWorkingDirectory(user.folder());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errorLog, QIODevice::Append);
    user.start(process, environment, {executable});
}

QString RunningApp::errors() const
{
    QFile file(errorLog);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
