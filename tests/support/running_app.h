#pragma once

#include "connector_port.h"
#include "eventually.h"
#include "test_account.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

inline const QString kWindowTitle = QStringLiteral("Zorva 随行连接器");


// The connector's desktop document split into its lines; empty when it does not answer.
QList<QByteArray> desktopLines();
inline bool connectorAnswers() { return !desktopLines().isEmpty(); }

// The program run as the user on the display, until it quits or is killed.
// Its standard error goes to window-errors.log in the user's folder.
class RunningApp {
public:
    RunningApp(const TestAccount &user, const QString &executable, const QString &display)
        : RunningApp(user, executable, QStringList {QStringLiteral("DISPLAY=") + display})
    {
    }
    // With these variables, as NAME=value, added to the user's environment.
    RunningApp(const TestAccount &user, const QString &executable, const QStringList &environment);
    bool ended(int seconds) { return process.waitForFinished(seconds * 1000); }
    int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }
    // What the program wrote on standard error so far.
    QString errors() const;

    QProcess process;

private:
    QString errorLog;
};
