/*
 * Builds the desktop entry that starts a command at login, and writes or removes its file.
 * Arguments pass through two layers of escaping: quoteArgument makes each one a single word of the
 * command line, then escapeValue protects the joined line as a value of the file. A reader undoes
 * them in reverse, so their order must not change.
 */
#include "autostart_entry.h"

#include "owner_only_file.h"
#include "program_title.h"

#include <QDir>
#include <QFile>

namespace {

// The escapes of a desktop entry's string values; a line feed would otherwise
// end the value and start a key of its own.
QString escapeValue(const QString &value)
{
    QString escaped;
    // A single pass over the input, so a backslash added by one escape is not escaped again.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The argument 50% "off" becomes "50%% \"off\"". An empty argument becomes a pair of quotes and so
// keeps its place in the command.
QString quoteArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

QString autostartDirectory(const UserFacts &facts)
{
    const QString config = QDir::isAbsolutePath(facts.configHome) ? facts.configHome : facts.home + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString autostartPath(const UserFacts &facts, const QString &label)
{
    return autostartDirectory(facts) + QLatin1Char('/') + label + QStringLiteral(".desktop");
}

// The argument $HOME is first quoted as "\$HOME" and then written as "\\$HOME", because the second
// layer doubles the backslash of the first.
QString desktopExec(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(quoteArgument(argument));
    return escapeValue(quoted.join(QLatin1Char(' ')));
}

// TryExec holds a bare path, so it is escaped as a value but not quoted, and its percent signs
// stay single. The texts are filled in by one call of arg, which does not look for markers inside
// what it has inserted; chained calls would misread a command containing "%1".
Result<void> writeAutostartEntry(const UserFacts &facts, const QString &label, const QStringList &command)
{
    if (!QDir().mkpath(autostartDirectory(facts)))
        return Failure(QStringLiteral("cannot create %1").arg(autostartDirectory(facts)));
    // TryExec: once the program is gone (its package removed), a login skips
    // the entry instead of failing to run it.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nTryExec=%3\nExec=%4\n")
                              .arg(QString::fromUtf8(kProgramTitle), QString::fromUtf8(kJobSummary),
                                   escapeValue(command.value(0)), desktopExec(command));
    return writeOwnerOnly(autostartPath(facts, label), entry.toUtf8());
}

void removeAutostartEntry(const UserFacts &facts, const QString &label)
{
    // The result is not looked at, so removing an entry that does not exist passes quietly.
    QFile::remove(autostartPath(facts, label));
}
