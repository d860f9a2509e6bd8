#pragma once

#include "launch_activation.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

// One window per user. The first windowed launch listens on a local socket in
// the user's runtime folder; a later launch hands its activation token to it
// and ends once it has answered, and the first one brings its window to the
// front. A quitting window answers no one and gives the socket up before it
// ends, so a launch meanwhile waits for it and then opens its own window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // launch: what this launch hands over when a window is running already.
    SingleInstance(QString socketPath, LaunchActivation launch);

    // True when a running instance took the hand-over, so this launch should
    // end. Otherwise this instance listens from now on: a socket left behind
    // by a crashed one is replaced.
    bool handedOver();

    // Launches from now on get no answer: they wait for giveUp().
    void stopAnswering();
    // Stops listening and removes the socket; the next launch listens itself.
    void giveUp();

    // The user's socket: the runtime folder, named with the real user id.
    static QString userSocketPath();

signals:
    // A later launch asked for the window, with what its launcher gave it.
    void activationRequested(const LaunchActivation &launch);

private:
    enum class HandOver { Taken, NoOne, Unanswered };
    HandOver handOver();
    void accept();

    QString m_path;
    LaunchActivation m_launch;
    QLocalServer m_server;
    bool m_answering = true;
};
