#pragma once

#include "launch_activation.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One window per user. The first windowed launch listens on a local socket in
// the user's runtime folder; a later launch hands its activation token to it
// and ends, and the first one brings its window to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // launch: what this launch hands over when a window is running already.
    SingleInstance(QString socketPath, LaunchActivation launch);

    // True when a running instance took the hand-over, so this launch should
    // end. Otherwise this instance listens from now on: a socket left behind
    // by a crashed one is replaced.
    bool handedOver();

    // The user's socket: the runtime folder, named with the real user id.
    static QString userSocketPath();

signals:
    // A later launch asked for the window, with what its launcher gave it.
    void activationRequested(const LaunchActivation &launch);

private:
    bool handOver();
    void accept();

    QString m_path;
    LaunchActivation m_launch;
    QLocalServer m_server;
};
