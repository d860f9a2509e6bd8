#pragma once

#include <QMap>
#include <QString>

#include <sys/types.h>

// What the manager learns about its user and session, read once per run in
// production and filled with temporary folders in tests.
struct UserFacts {
    uid_t uid = 0;               // the real user id
    QString home;                // $HOME when absolute, else the password entry's
    QString accountHome;         // the password entry's home alone; empty when there is none
    QString userName;            // the password entry's; empty when there is none
    QString lang;                // $LANG; empty when unset
    QString runtimeDirectory;    // $XDG_RUNTIME_DIR as set
    QString configHome;          // $XDG_CONFIG_HOME as set
};

UserFacts currentUserFacts();

// What a job starts from before its own EnvironmentVariables: HOME, USER,
// LOGNAME and LANG, as far as they are known. Nothing else of the caller's
// environment reaches the job.
QMap<QString, QString> baseEnvironment(const UserFacts &facts);
