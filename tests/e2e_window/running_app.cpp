#include "running_app.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QUrl>

#include <pwd.h>

bool eventually(const std::function<bool()> &condition, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(200);
    }
    return condition();
}

QList<QByteArray> desktopLines()
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/connector/desktop").arg(kConnectorPort)));
    request.setTransferTimeout(3000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return ok ? body.split('\n') : QList<QByteArray>();
}

RunningApp::RunningApp(const UnprivilegedUser &user, const QString &executable, const QString &display)
    : errorLog(user.folder() + QStringLiteral("/window-errors.log"))
{
    const QString account = QString::fromLocal8Bit(::getpwuid(user.uid())->pw_name);
    process.setProgram(QStringLiteral("runuser"));
    process.setArguments(QStringList {QStringLiteral("-u"), account, QStringLiteral("--"), QStringLiteral("env"),
                                      QStringLiteral("-i")}
                         + user.environment() + QStringList {QStringLiteral("DISPLAY=") + display, executable});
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
