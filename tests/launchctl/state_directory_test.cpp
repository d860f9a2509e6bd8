#include "state_directory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;

struct Folders {
    QString runtime;    // a 0700 folder of ours, standing for $XDG_RUNTIME_DIR
    QString shared;     // standing for /tmp
    QString fallback;   // what the shared folder would hold for us
};

bool makeFolder(const QString &path, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), mode) == 0;
}

bool link(const QString &target, const QString &path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

bool chown(const QString &path, uid_t uid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, static_cast<gid_t>(-1)) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct Case {
    const char *name;
    bool needsRoot;  // giving a folder to another user takes root
    std::function<bool(const Folders &, UserFacts &)> prepare;
    std::function<QString(const Folders &)> expected;  // empty: refused
};

} // namespace

TEST(StateFolder, UsesOnlyARealPrivateFolderOfThisUser)
{
    const auto inRuntime = [](const Folders &f) { return f.runtime + QStringLiteral("/zorva-launchctl"); };
    const auto inShared = [](const Folders &f) { return f.fallback; };
    const auto refused = [](const Folders &) { return QString(); };
    const QList<Case> cases {
        {"runtime folder of ours", false, [](const Folders &, UserFacts &) { return true; }, inRuntime},
        {"no runtime folder", false, [](const Folders &, UserFacts &facts) { facts.runtimeDirectory.clear(); return true; }, inShared},
        {"relative runtime folder", false, [](const Folders &, UserFacts &facts) { facts.runtimeDirectory = QStringLiteral("run"); return true; }, inShared},
        {"runtime folder is a file", false, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory = f.shared + QStringLiteral("/file");
             QFile file(facts.runtimeDirectory);
             return file.open(QIODevice::WriteOnly);
         }, inShared},
        {"runtime folder is a link", false, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory = f.shared + QStringLiteral("/link");
             return link(f.runtime, facts.runtimeDirectory);
         }, inShared},
        {"runtime folder of another user", true, [](const Folders &f, UserFacts &) { return chown(f.runtime, kOtherUser); }, inShared},
        {"shared folder open to others", false, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory.clear();
             return makeFolder(f.fallback, 0755);
         }, refused},
        {"shared folder of another user", true, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory.clear();
             return makeFolder(f.fallback, 0700) && chown(f.fallback, kOtherUser);
         }, refused},
        {"shared folder is a link to ours", false, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory.clear();
             return link(f.runtime, f.fallback);
         }, refused},
        {"shared folder is a file", false, [](const Folders &f, UserFacts &facts) {
             facts.runtimeDirectory.clear();
             QFile file(f.fallback);
             return file.open(QIODevice::WriteOnly);
         }, refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        UserFacts facts;
        facts.uid = ::getuid();
        Folders folders {root.filePath(QStringLiteral("run")), root.filePath(QStringLiteral("tmp")), {}};
        folders.fallback = folders.shared + QStringLiteral("/zorva-launchctl-%1").arg(facts.uid);
        ASSERT_TRUE(makeFolder(folders.runtime, 0700));
        ASSERT_TRUE(makeFolder(folders.shared, 01777));
        facts.runtimeDirectory = folders.runtime;
        facts.sharedTemporary = folders.shared;
        ASSERT_TRUE(c.prepare(folders, facts));

        const StateDirectory directory = openStateDirectory(facts);
        const QString expected = c.expected(folders);
        EXPECT_EQ(directory.path, expected);
        EXPECT_EQ(directory.error.isEmpty(), !expected.isEmpty()) << directory.error.toStdString();
        if (!expected.isEmpty()) {
            EXPECT_EQ(modeOf(expected), 0700u);
        }
    }
}
