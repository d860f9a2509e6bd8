#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One window per user. The first windowed launch listens on a local socket in
// the user's runtime folder; a later launch hands its activation token to it
// and ends, and the first one brings its window to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath);

    // True when a running instance took the hand-over, so this launch should
    // end. Otherwise this instance listens from now on: a socket left behind
    // by a crashed one is replaced.
    bool handedOver();

    // The user's socket: the runtime folder, named with the real user id.
    static QString userSocketPath();

signals:
    // A later launch asked for the window; token is its Wayland activation
    // token or X startup id, possibly empty.
    void activationRequested(const QString &token);

private:
    bool handOver();
    void accept();

    QString m_path;
    QLocalServer m_server;
};
