/*
 * Bootstraps a job and reads back the desktop entry that should start it again at login. The
 * helpers undo the entry's escaping in layers, so the test compares the argument list a session
 * would run instead of the raw text. That list is then run after a bootout, in place of a real
 * login. The last test moves the config folder and checks that the entry is written and removed
 * there.
 */
#include "launchctl_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// A string value read back the way a desktop session reads it.
QString unescapedValue(const QString &value)
{
    // One pass from the left, so an escaped backslash can't pair up with what follows it:
    // backslash, backslash, n gives a backslash and an n, not a newline. A backslash at the very
    // end has nothing to escape and stays.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('t') ? QChar(u'\t')
                  : next == QLatin1Char('r') ? QChar(u'\r') : next == QLatin1Char('s') ? QChar(u' ') : next;
        } else {
            text += value[i];
        }
    }
    return text;
}

// An Exec value read back the way a desktop session reads it: the string
// escapes first, then the quoting, then "%%" as a literal "%".
QStringList execArguments(const QString &value)
{
    // Both layers escape backslashes, so one backslash inside a quoted argument is written as
    // four: this call leaves two, the quote handling below leaves one.
    const QString text = unescapedValue(value);
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Tells an empty quoted argument, which counts, from a run of spaces, which yields nothing.
    bool started = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text[i + 1]))
                current += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char(' ')) {
            if (started)
                arguments.append(current);
            current.clear();
            started = false;
        } else {
            started = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                current += c;
        }
    }
    if (started)
        arguments.append(current);
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// The "=" is part of the match, so "Name" does not pick up a line such as "Name[zh]=". The value
// comes back still escaped, and a missing key gives a null string.
QString entryValue(const QByteArray &entry, const char *key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qstrlen(key) + 1));
    }
    return {};
}

} // namespace

TEST_F(LaunchctlTest, TheAutostartEntryRunsTheSameBootstrapAtLogin)
{
    const QString label = QStringLiteral("test.login");
    // Every character that means something to the desktop entry or a shell.
    const QString odd = m_root.filePath(QStringLiteral("odd \"dir\" $HOME `x` 100% back\\slash\ttab\nline 'q' ;|&<>*?#()~"));
    ASSERT_TRUE(QDir().mkpath(odd));
    writePlist(jobPlist(label).get(), odd + QStringLiteral("/job.plist"));
    m_labels.append(label);
    // Given relative, the path is made whole for the login session.
    const CommandResult loaded = launchctl({QStringLiteral("bootstrap"), domain(), QStringLiteral("job.plist")}, odd);
    ASSERT_EQ(loaded.status, 0) << loaded.err.toStdString();
    ASSERT_TRUE(waitForStart(1));

    QFile entry(autostartFile(label));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(entry.fileName()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_EQ(entryValue(text, "Type"), QStringLiteral("Application"));
    // What the desktop's list of login programs shows.
    EXPECT_EQ(entryValue(text, "Name"), QStringLiteral("Zorva 随行连接器"));
    EXPECT_EQ(entryValue(text, "Comment"), QStringLiteral("登录时启动 Zorva 随行连接器的后台服务"));
    const QStringList command = execArguments(entryValue(text, "Exec"));
    const QStringList expected {QFileInfo(m_launchctl).canonicalFilePath(), QStringLiteral("bootstrap"),
                                domain(), odd + QStringLiteral("/job.plist")};
    EXPECT_EQ(command, expected);
    // Once the program is gone, a login skips the entry.
    EXPECT_EQ(unescapedValue(entryValue(text, "TryExec")), expected.first());

    // The command was read before this, so it can still be run once bootout has removed the entry.
    ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    EXPECT_FALSE(QFile::exists(entry.fileName()));
    // What the session does at the next login.
    const CommandResult login = run(command);
    EXPECT_EQ(login.status, 0) << login.err.toStdString();
    EXPECT_EQ(launchctl({QStringLiteral("print"), target(label)}).status, 0);
    // Starts add up over both bootstraps: one before the bootout, one from the login command.
    EXPECT_TRUE(waitForStart(2));
    EXPECT_TRUE(QFile::exists(entry.fileName()));
}

TEST_F(LaunchctlTest, TheAutostartEntryFollowsXdgConfigHome)
{
    m_configHome = m_root.filePath(QStringLiteral("config"));
    const QString label = QStringLiteral("test.config");
    bootstrap(label, jobPlist(label).get());
    EXPECT_TRUE(QFile::exists(m_configHome + QStringLiteral("/autostart/test.config.desktop")));
    // Not even the default folder may appear, let alone an entry in it.
    EXPECT_FALSE(QDir(m_home + QStringLiteral("/.config")).exists());
    ASSERT_EQ(launchctl({QStringLiteral("bootout"), target(label)}).status, 0);
    EXPECT_FALSE(QFile::exists(m_configHome + QStringLiteral("/autostart/test.config.desktop")));
}
