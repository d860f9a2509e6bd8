#pragma once

#include "user_facts.h"

#include <QString>

// The private folder that holds the job records, or why there is none.
struct StateDirectory {
    QString path;
    QString error;
};

// A folder inside $XDG_RUNTIME_DIR when that is a real directory of this user,
// else <sharedTemporary>/zorva-launchctl-<uid>. The shared temporary folder is
// open to every user, so the folder is used only when it is a real directory
// (not a link), owned by this user, with mode 0700; otherwise it is refused.
StateDirectory openStateDirectory(const UserFacts &facts);
