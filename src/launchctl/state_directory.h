#pragma once

#include "user_facts.h"

#include <QString>

// The private folder that holds the job records, or why there is none.
struct StateDirectory {
    QString path;
    QString error;
};

// <account home>/.local/state/zorva-launchctl, the home taken from the password
// database and nothing else: every caller of this user, whatever its
// environment (a desktop session, ssh, su, cron), must find the same records,
// and a logout must not remove them while a supervisor lives on. The folder is
// used only when it is a real directory (not a link), owned by this user, with
// mode 0700; otherwise it is refused.
StateDirectory openStateDirectory(const UserFacts &facts);
