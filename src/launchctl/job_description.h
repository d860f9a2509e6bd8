#pragma once

#include "agent_origin.h"
#include "result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The keys of an agent property list that the supervisor acts on. Keys it does
// not know are ignored, as launchd ignores them.
struct JobDescription {
    QString label;                          // "Label", required
    QStringList programArguments;           // "ProgramArguments", required, not empty
    QString workingDirectory = QStringLiteral("/");
    QMap<QString, QString> environment;     // "EnvironmentVariables"
    QString standardOutPath;                // empty: output is discarded
    QString standardErrorPath;
    bool runAtLoad = false;
    bool keepAlive = false;
    int throttleInterval = 10;              // seconds, launchd's default
};

struct JobReading {
    JobDescription job;
    AgentOrigin origin;  // the file and the bytes the job was read from
};

// Fails with one line naming the file and what is wrong with it.
Result<JobReading> readJobDescription(const QString &path);

// The files without which the job cannot run: the program, and its first
// argument when that is an absolute path (the script an interpreter runs). A
// job whose files are gone, a removed or moved program, is not started again.
QStringList requiredFiles(const JobDescription &job);
bool requiredFilesExist(const JobDescription &job);
