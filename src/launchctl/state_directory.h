#pragma once

#include "result.h"
#include "user_facts.h"

#include <QString>

// <account home>/.local/state/zorva-launchctl, the home taken from the password
// database and nothing else: every caller of this user, whatever its
// environment (a desktop session, ssh, su, cron), must find the same records,
// and a logout must not remove them while a supervisor lives on. The folder is
// used only when it is a real directory (not a link), owned by this user, with
// mode 0700; otherwise it is refused.
// The folder's path, or why there is none.
Result<QString> openStateDirectory(const UserFacts &facts);
