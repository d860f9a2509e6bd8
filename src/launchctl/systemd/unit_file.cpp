#include "unit_file.h"

#include "program_title.h"
#include "service_limits.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr char kHeader[] =
    "# Written by connector-launchctl from the agent's property list and replaced at every bootstrap; "
    "put local changes in `systemctl --user edit` instead.\n";

bool hasControlCharacter(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// "%" starts a specifier in every value below.
QString withoutSpecifiers(QString value)
{
    return value.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// One word of a command line or an Environment= assignment, unquoted and
// unescaped by systemd into exactly value.
QString quoted(const QString &value, bool command)
{
    QString text = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            text += QLatin1Char('\\');
        text += c;
        if (c == QLatin1Char('%') || (command && c == QLatin1Char('$')))
            text += c;
    }
    return text + QLatin1Char('"');
}

class UnitWriter {
public:
    void line(const QString &text) { m_text += text + QLatin1Char('\n'); }

    // A path setting takes the rest of its line as it stands: surrounding
    // blanks would be trimmed and a final backslash would continue the line.
    void path(const char *key, const QString &value, const QString &prefix = {})
    {
        if (!QDir::isAbsolutePath(value) || value.trimmed() != value || value.endsWith(QLatin1Char('\\')))
            fail(QStringLiteral("%1 \"%2\" is no absolute path a unit can hold").arg(QLatin1String(key), value));
        line(QLatin1String(key) + QLatin1Char('=') + prefix + withoutSpecifiers(value));
    }

    void check(const QString &value)
    {
        if (hasControlCharacter(value))
            fail(QStringLiteral("\"%1\" holds a control character").arg(value));
    }

    void fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
    }

    Result<QByteArray> result() const
    {
        if (!m_error.isEmpty())
            return Failure(m_error);
        return m_text.toUtf8();
    }

private:
    QString m_text;
    QString m_error;
};

} // namespace

QString unitName(const QString &label)
{
    return label + QStringLiteral(".service");
}

QString unitDirectory(const UserFacts &facts)
{
    const QString config = QDir::isAbsolutePath(facts.configHome) ? facts.configHome : facts.home + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

QString unitPath(const UserFacts &facts, const QString &label)
{
    return unitDirectory(facts) + QLatin1Char('/') + unitName(label);
}

Result<QByteArray> renderUnit(const JobDescription &job)
{
    UnitWriter unit;
    // A job that is only loaded, not started, has no counterpart in a unit
    // that the user's manager starts at every login.
    if (!job.runAtLoad)
        unit.fail(QStringLiteral("%1 does not run at load, which a systemd user unit cannot stand for").arg(job.label));
    for (const QString &argument : job.programArguments)
        unit.check(argument);
    // systemd refuses an executable path with a quote or a backslash, quoted or
    // not, and takes "$$" in it literally: no escape gets these through.
    const QString program = job.programArguments.value(0);
    if (program.contains(QLatin1Char('"')) || program.contains(QLatin1Char('\\')) || program.contains(QLatin1Char('$')))
        unit.fail(QStringLiteral("\"%1\" holds a quote, a backslash or a dollar sign, which systemd cannot run").arg(program));
    for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it) {
        unit.check(it.key());
        unit.check(it.value());
    }

    unit.line(QString::fromUtf8(kHeader).trimmed());
    unit.line(QStringLiteral("[Unit]"));
    unit.line(QStringLiteral("Description=") + withoutSpecifiers(QString::fromUtf8(kProgramTitle)));
    // Restarts go on for ever, throttled by RestartSec, as launchd keeps a job alive.
    unit.line(QStringLiteral("StartLimitIntervalSec=0"));
    // A moved or deleted bundle leaves a quiet inactive unit, not a crash loop at every login.
    for (const QString &file : requiredFiles(job))
        unit.path("ConditionPathExists", file);

    unit.line(QStringLiteral("\n[Service]"));
    // A missing executable fails the start instead of passing for a started job.
    unit.line(QStringLiteral("Type=exec"));
    QStringList command;
    for (const QString &argument : job.programArguments)
        command.append(quoted(argument, true));
    unit.line(QStringLiteral("ExecStart=") + command.join(QLatin1Char(' ')));
    unit.path("WorkingDirectory", job.workingDirectory);
    for (auto it = job.environment.cbegin(); it != job.environment.cend(); ++it)
        unit.line(QStringLiteral("Environment=") + quoted(it.key() + QLatin1Char('=') + it.value(), false));
    if (job.keepAlive)
        unit.line(QStringLiteral("Restart=always"));
    unit.line(QStringLiteral("RestartSec=%1").arg(job.throttleInterval));
    unit.line(QStringLiteral("TimeoutStopSec=%1").arg(servicelimits::kJobStopGrace.count()));
    if (job.standardOutPath.isEmpty())
        unit.line(QStringLiteral("StandardOutput=null"));
    else
        unit.path("StandardOutput", job.standardOutPath, QStringLiteral("append:"));
    if (job.standardErrorPath.isEmpty())
        unit.line(QStringLiteral("StandardError=null"));
    else
        unit.path("StandardError", job.standardErrorPath, QStringLiteral("append:"));

    unit.line(QStringLiteral("\n[Install]"));
    unit.line(QStringLiteral("WantedBy=default.target"));
    return unit.result();
}

bool isOurUnit(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readLine() == kHeader;
}
