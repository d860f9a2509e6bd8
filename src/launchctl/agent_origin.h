#pragma once

#include "result.h"

#include <QByteArray>
#include <QString>

#include <plist/plist.h>

#include <optional>

// Which agent a running job was started from: the property list's path and a
// digest of the bytes that were read. A job counts as loaded only while its
// agent still holds those bytes; one started from an agent rewritten since
// (a newer build whose bootstrap was cut short) is an old build's job.
struct AgentOrigin {
    QString path;
    QByteArray digest;  // SHA-256 of the bytes, hexadecimal
};

AgentOrigin originOf(const QString &path, const QByteArray &bytes);

// Whether the file at origin.path holds exactly what the job was started from.
bool stillCurrent(const AgentOrigin &origin);

// Puts origin into a record's dictionary, and reads it back; nothing when the
// record holds none (a job started by an older connector-launchctl).
void storeOrigin(plist_t dictionary, const AgentOrigin &origin);
std::optional<AgentOrigin> loadOrigin(plist_t dictionary);

// A record that holds nothing but an origin, replaced in one step.
Result<void> writeOriginFile(const QString &path, const AgentOrigin &origin);
std::optional<AgentOrigin> readOriginFile(const QString &path);
