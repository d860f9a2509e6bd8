/*
 * Checks where openStateDirectory puts its folder and which existing ones it refuses. Each table
 * row starts from a fresh temporary root and a full set of facts, and its prepare step changes the
 * facts or the disk before the call. The result must then be the exact expected folder, with mode
 * 0700, or an error.
 */
#include "state_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must differ from the uid running the test, or the folder would still belong to the caller.
constexpr uid_t kOtherUser = 65534;

bool makeFolder(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    // mkdir fails if the folder exists, so a case cannot reuse one by accident. chmod follows
    // because the umask trims mkdir's mode: under umask 077, 0755 would become 0700 and the "open
    // to others" case would test nothing.
    return QDir().mkpath(QFileInfo(path).path()) && ::mkdir(native.constData(), 0700) == 0
        && ::chmod(native.constData(), mode) == 0;
}

bool chown(const QString &path, uid_t uid)
{
    // A gid of -1 leaves the group unchanged, so only the owner differs.
    return ::lchown(QFile::encodeName(path).constData(), uid, static_cast<gid_t>(-1)) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    // lstat describes a link itself, not its target. A failure gives 0, which cannot pass for
    // 0700.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct Case {
    const char *name;
    bool needsRoot;  // giving a folder to another user takes root
    // Gets the account's home and the folder expected in it; false when it cannot prepare.
    std::function<bool(const QString &folder, UserFacts &)> prepare;
    bool accepted;
};

} // namespace

TEST(StateFolder, IsARealPrivateFolderUnderTheAccountsHomeWhateverTheEnvironment)
{
    // Nothing has created the home at this point either, so "created afresh" needs the whole path
    // made.
    const auto none = [](const QString &, UserFacts &) { return true; };
    const QList<Case> cases {
        {"created afresh", false, none, true},
        {"no runtime folder, another $HOME", false, [](const QString &, UserFacts &facts) {
             // Still accepted, which shows that the location depends on neither the runtime folder
             // nor $HOME.
             facts.runtimeDirectory.clear();
             facts.home = QStringLiteral("/elsewhere");
             return true;
         }, true},
        {"already there", false, [](const QString &folder, UserFacts &) { return makeFolder(folder, 0700); }, true},
        {"no home in the password database", false, [](const QString &, UserFacts &facts) { facts.accountHome.clear(); return true; }, false},
        {"relative home in the password database", false, [](const QString &, UserFacts &facts) { facts.accountHome = QStringLiteral("home"); return true; }, false},
        {"open to others", false, [](const QString &folder, UserFacts &) { return makeFolder(folder, 0755); }, false},
        {"of another user", true, [](const QString &folder, UserFacts &) { return makeFolder(folder, 0700) && chown(folder, kOtherUser); }, false},
        {"a link to a private folder", false, [](const QString &folder, UserFacts &facts) {
             // The target would be acceptable in itself, so only the link can cause the refusal.
             const QString real = facts.accountHome + QStringLiteral("/real");
             return makeFolder(real, 0700) && QDir().mkpath(QFileInfo(folder).path()) && QFile::link(real, folder);
         }, false},
        {"a file", false, [](const QString &folder, UserFacts &) {
             QFile file(folder);
             return QDir().mkpath(QFileInfo(folder).path()) && file.open(QIODevice::WriteOnly);
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Skips this row alone; GTEST_SKIP would leave the remaining rows untested.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        UserFacts facts;
        facts.uid = ::getuid();
        facts.accountHome = root.filePath(QStringLiteral("home"));
        facts.home = facts.accountHome;
        facts.runtimeDirectory = root.filePath(QStringLiteral("run"));
        ASSERT_TRUE(makeFolder(facts.runtimeDirectory, 0700));
        const QString folder = facts.accountHome + QStringLiteral("/.local/state/zorva-launchctl");
        ASSERT_TRUE(c.prepare(folder, facts));

        const Result<QString> directory = openStateDirectory(facts);
        EXPECT_EQ(directory.value_or(QString()), c.accepted ? folder : QString());
        // Checked separately, since a success holding an empty path would pass the comparison
        // above.
        EXPECT_EQ(directory.has_value(), c.accepted) << (directory.has_value() ? "" : directory.error().toStdString());
        if (c.accepted) {
            EXPECT_EQ(modeOf(folder), 0700u);
        }
    }
}
