/*
 * Runs the program under test as an unprivileged user, with its error output in a log that
 * errors() reads back for failure messages, and splits the connector's desktop reply into lines
 * for polling.
 */
#include "running_app.h"

#include "connector_probe.h"

#include <QFile>

#include <pwd.h>

QList<QByteArray> desktopLines()
{
    const DesktopReply reply = getDesktop();
    // Any other status gives an empty list, so value(n) yields an empty array and pollers simply
    // try again.
    return reply.status == 200 ? reply.body.split('\n') : QList<QByteArray>();
}

RunningApp::RunningApp(const UnprivilegedUser &user, const QString &executable, const QStringList &environment)
    : errorLog(user.folder() + QStringLiteral("/window-errors.log"))
{
    const QString account = QString::fromLocal8Bit(::getpwuid(user.uid())->pw_name);
    process.setProgram(QStringLiteral("runuser"));
    // env -i clears the inherited environment; where a name is set twice, the caller's later value
    // wins.
    process.setArguments(QStringList {QStringLiteral("-u"), account, QStringLiteral("--"), QStringLiteral("env"),
                                      QStringLiteral("-i")}
                         + user.environment() + environment + QStringList {executable});
    process.setWorkingDirectory(user.folder());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errorLog, QIODevice::Append);
    process.start();
}

QString RunningApp::errors() const
{
    QFile file(errorLog);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
