#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// One launchctl operation as given on the command line.
struct Command {
    // Supervise is internal: what a bootstrap starts as the job's supervisor.
    enum class Kind { Print, Bootout, Bootstrap, Supervise };
    Kind kind = Kind::Print;
    QString domainUid;  // the decimal digits after "gui/"
    QString label;      // print and bootout: whatever follows "gui/<uid>/"; supervise
    QString plistPath;  // bootstrap, supervise
};

inline constexpr char kUsageLine[] =
    "usage: connector-launchctl print gui/<uid>/<label> | bootout gui/<uid>/<label> | bootstrap gui/<uid> <path>";

// The operation, or nothing when the arguments (without the program name) are
// not exactly one of the three forms of kUsageLine or the internal
// `supervise gui/<uid> <label> <path>`.
std::optional<Command> parseCommand(const QStringList &arguments);

// Whether the command's domain is the GUI domain of uid.
bool domainBelongsTo(const Command &command, uid_t uid);
