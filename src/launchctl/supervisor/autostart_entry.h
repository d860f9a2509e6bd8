#pragma once

#include "result.h"
#include "user_facts.h"

#include <QString>
#include <QStringList>


// An XDG autostart entry is how a desktop session starts a program at login;
// bootstrap writes one per job so that the job is loaded again at each login.

// $XDG_CONFIG_HOME/autostart when that is absolute, else ~/.config/autostart.
QString autostartDirectory(const UserFacts &facts);
QString autostartPath(const UserFacts &facts, const QString &label);

// The Exec value that runs exactly these arguments: each one quoted whole with
// the desktop entry's escapes inside the quotes, "%" doubled so that it is no
// field code, then the whole escaped as a string value.
QString desktopExec(const QStringList &arguments);

// Writes the entry for label, running command, owner-only and in one step; the
// entry is named with the program's title, says what it starts, and is skipped
// at login once command's program is gone. Fails with the error's description.
Result<void> writeAutostartEntry(const UserFacts &facts, const QString &label, const QStringList &command);
void removeAutostartEntry(const UserFacts &facts, const QString &label);
