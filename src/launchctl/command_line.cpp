/*
 * Turns the arguments into one Command or nothing. parseCommand picks the form by argument count
 * and first word, then fills the fields that form uses. The uid stays text until domainBelongsTo
 * converts and compares it.
 */
#include "command_line.h"

#include <QRegularExpression>

std::optional<Command> parseCommand(const QStringList &arguments)
{
    static const QRegularExpression domain(QRegularExpression::anchoredPattern(QStringLiteral("gui/([0-9]+)")));
    // The label is taken whole, slashes and all, so that a bad label is refused
    // as such rather than read as a differently shaped target.
    static const QRegularExpression target(
        QRegularExpression::anchoredPattern(QStringLiteral("gui/([0-9]+)/(.*)")),
        QRegularExpression::DotMatchesEverythingOption);

    if (arguments.size() == 2 && (arguments[0] == QLatin1String("print") || arguments[0] == QLatin1String("bootout"))) {
        // "gui/1000/a/b" gives uid 1000 and label "a/b". "gui/1000/" matches too, with an empty
        // label, so judging the label is left to the caller.
        const QRegularExpressionMatch match = target.match(arguments[1]);
        if (!match.hasMatch())
            return std::nullopt;
        Command command;
        command.kind = arguments[0] == QLatin1String("print") ? Command::Kind::Print : Command::Kind::Bootout;
        command.domainUid = match.captured(1);
        command.label = match.captured(2);
        return command;
    }
    if (arguments.size() == 3 && arguments[0] == QLatin1String("bootstrap")) {
        const QRegularExpressionMatch match = domain.match(arguments[1]);
        // The pattern is anchored, so a domain with anything after the digits, such as
        // "gui/1000/x", is refused here.
        if (!match.hasMatch() || arguments[2].isEmpty())
            return std::nullopt;
        Command command;
        command.kind = Command::Kind::Bootstrap;
        command.domainUid = match.captured(1);
        command.plistPath = arguments[2];
        return command;
    }
    if (arguments.size() == 4 && arguments[0] == QLatin1String("supervise")) {
        const QRegularExpressionMatch match = domain.match(arguments[1]);
        if (!match.hasMatch() || arguments[2].isEmpty() || arguments[3].isEmpty())
            return std::nullopt;
        Command command;
        command.kind = Command::Kind::Supervise;
        command.domainUid = match.captured(1);
        command.label = arguments[2];
        command.plistPath = arguments[3];
        return command;
    }
    return std::nullopt;
}

bool domainBelongsTo(const Command &command, uid_t uid)
{
    bool ok = false;
    // Digits too large for 64 bits clear ok instead of wrapping. The comparison uses the full
    // value, so 4294968296 does not pass for uid 1000, as it would if cut to 32 bits.
    const qulonglong value = command.domainUid.toULongLong(&ok);
    return ok && value == uid;
}
