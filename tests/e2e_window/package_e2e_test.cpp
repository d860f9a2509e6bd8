#include "connect_flow.h"
#include "result_print.h"
#include "running_app.h"
#include "x_display.h"

#include "connector_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString kPackage = QStringLiteral("zorva-connector");
const QString kInstalledProgram = QStringLiteral("/usr/bin/zorva-connector");
const QString kInstalledBundle = QStringLiteral("/usr/lib/zorva-connector");

CommandResult apt(const QStringList &args)
{
    return runAsRoot(QStringList{QStringLiteral("apt-get"), QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=50"),
                                 QStringLiteral("-y"), QStringLiteral("-qq")}
                     + args);
}

// Whatever happens in the test, the package goes again.
struct RemovedAtTheEnd {
    ~RemovedAtTheEnd() { apt({QStringLiteral("remove"), kPackage}); }
};

// The package's files and links, and the folders that are its own.
QStringList packagePaths()
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), kPackage});
    dpkg.waitForFinished(20000);
    QStringList paths;
    for (const QString &path : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QFileInfo info(path);
        if (!info.isDir() || info.isSymLink() || path.startsWith(kInstalledBundle))
            paths << path;
    }
    return paths;
}

// The window's title, 「连接这台电脑」, in the window's content.
const QRect kTitle(74, 20, 370, 32);

// The title as it appears on screen once drawn, from the window found by title.
QImage titleOnScreen(const XDisplay &display)
{
    QImage title;
    eventually(
        [&] {
            const std::optional<QString> window = display.findWindow(kWindowTitle);
            if (!window)
                return false;
            const QRect frame = display.geometry(*window);
            const QPoint content = frame.topLeft() + QPoint(0, frame.height() - 558);
            title = display.screenshot().copy(kTitle.translated(content));
            return darkShare(title, title.rect()) > 0.005;
        },
        40s);
    return title;
}

// The share of pixels that differ clearly between two images of one size.
double differingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64 ? 1 : 0;
    return double(differing) / (a.width() * a.height());
}

// A fontconfig set-up that knows only DejaVu, which has no Chinese glyphs:
// what a system without a CJK font shows.
QString writeLatinOnlyFontConfig(const TestAccount &user)
{
    const QString path = user.folder() + QStringLiteral("/latin-only-fonts.conf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                   "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                   "<cachedir prefix=\"xdg\">fontconfig-latin-only</cachedir></fontconfig>\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return path;
}

int visibleWindows(const XDisplay &display)
{
    const QString found = display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), u'^' + kWindowTitle + u'$'});
    return int(found.split(u'\n', Qt::SkipEmptyParts).size());
}

} // namespace

// The .deb as a user gets it: installed with apt without its recommendations,
// started from PATH by an ordinary account, its Chinese drawn in ink rather
// than boxes, opened twice, and removed again without a trace.
TEST(PackageEndToEnd, InstalledPackageRunsFromPathAndIsRemovedWithoutATrace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installs a package, which takes root";
    const QString package = qEnvironmentVariable("ZORVA_PACKAGE");
    if (package.isEmpty())
        GTEST_SKIP() << "ZORVA_PACKAGE names no .deb to install (scripts/test builds one)";
    ASSERT_TRUE(QFileInfo::exists(package)) << package.toStdString();
    ASSERT_FALSE(QFileInfo::exists(kInstalledProgram)) << "the package is installed already";
    ASSERT_FALSE(connectorAnswers()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";

    RemovedAtTheEnd removal;
    const CommandResult installed =
        apt({QStringLiteral("install"), QStringLiteral("--no-install-recommends"), QFileInfo(package).absoluteFilePath()});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    const QStringList paths = packagePaths();
    ASSERT_TRUE(paths.contains(kInstalledProgram));

    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const InstalledBundle bundle = InstalledBundle::packaged(user, kInstalledProgram);
    ASSERT_EQ(user.run({QStringLiteral("mkdir"), user.home() + QStringLiteral("/.zorva")}).status, 0);
    XDisplay display;
    const std::optional<QString> noDisplay = display.start();
    ASSERT_FALSE(noDisplay) << noDisplay->toStdString();

    // The package depends on a CJK font: without one every Chinese text is a
    // row of boxes, as in this run that sees a Latin font only.
    const CommandResult chineseFonts = user.run({QStringLiteral("fc-list"), QStringLiteral(":lang=zh"), QStringLiteral("family")});
    EXPECT_FALSE(chineseFonts.out.trimmed().isEmpty()) << "the package brought no Chinese font";
    QImage boxes;
    {
        RunningApp latinOnly(user, kPackage,
                             QStringList {QStringLiteral("DISPLAY=") + display.name(),
                                          QStringLiteral("FONTCONFIG_FILE=") + writeLatinOnlyFontConfig(user)});
        boxes = titleOnScreen(display);
        ASSERT_FALSE(boxes.isNull()) << "no window; the program said:\n" << latinOnly.errors().toStdString();
        const std::optional<QString> latinWindow = display.findWindow(kWindowTitle);
        ASSERT_TRUE(latinWindow);
        display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *latinWindow});
        display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        ASSERT_TRUE(latinOnly.ended(15));
    }

    // Started by name, as the menu entry does: the agent points into the
    // installed bundle, not at a copy.
    std::optional<RunningApp> app(std::in_place, user, kPackage, display.name());
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40s))
        << "no window; the program said:\n" << app->errors().toStdString();
    ASSERT_TRUE(eventually([] { return desktopLines().value(3) == "ready"; }, 20s))
        << "the connector did not come up with the workbench found";
    const QDir agents(user.home() + QStringLiteral("/.config/zorva-mobile/LaunchAgents"));
    const QStringList agentFiles = agents.entryList({QStringLiteral("*.plist")}, QDir::Files);
    ASSERT_EQ(agentFiles.size(), 1);
    QFile agent(agents.filePath(agentFiles.first()));
    ASSERT_TRUE(agent.open(QIODevice::ReadOnly));
    const QByteArray agentText = agent.readAll();
    EXPECT_TRUE(agentText.contains("<string>/usr/lib/zorva-connector/bin/node-x64</string>")) << agentText.toStdString();
    EXPECT_TRUE(agentText.contains("<string>/usr/lib/zorva-connector/resources/connector/connector.js</string>"));

    EXPECT_GT(differingShare(titleOnScreen(display), boxes), 0.05) << "the title is drawn as with no Chinese font";

    const QRect frame = display.geometry(*window);
    const QPoint content = frame.topLeft() + QPoint(0, frame.height() - 558);
    ASSERT_TRUE(connectAs(display, content, user, QStringLiteral("deb-desk")))
        << "the click on 开始连接 never reached the connector";
    ASSERT_TRUE(eventually([] { return desktopLines().value(7) == "code"; }, 20s));
    EXPECT_TRUE(eventually([&] { return darkShare(display.screenshot(), kQrView.translated(content)) > 0.2; }, 10s))
        << "no QR code on screen";

    // Opened again: the second launch hands over and ends, one window stays.
    RunningApp again(user, kPackage, display.name());
    ASSERT_TRUE(again.ended(20));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(visibleWindows(display), 1);

    display.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window});
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(app->ended(15));
    EXPECT_EQ(app->exitCode(), 0);

    EXPECT_EQ(user.run({kInstalledProgram, QStringLiteral("--uninstall")}).status, 0);
    EXPECT_TRUE(eventually([] { return !connectorAnswers(); }, 15s));
    const CommandResult removed = apt({QStringLiteral("remove"), kPackage});
    ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
    for (const QString &path : paths)
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << path.toStdString();
}

namespace {

// The package as a newer build of it: the same files under a higher version,
// which dpkg unpacks over the installed ones as an upgrade does.
QString rebuiltPackage(const QString &package, const QString &folder)
{
    const QString tree = folder + QStringLiteral("/rebuilt");
    if (runAsRoot({QStringLiteral("dpkg-deb"), QStringLiteral("-R"), package, tree}).status != 0)
        return {};
    QFile control(tree + QStringLiteral("/DEBIAN/control"));
    if (!control.open(QIODevice::ReadWrite))
        return {};
    QByteArray fields = control.readAll();
    const qsizetype version = fields.indexOf("\nVersion: ");
    const qsizetype end = fields.indexOf('\n', version + 1);
    if (version < 0 || end < 0)
        return {};
    fields.insert(end, "+rebuilt1");
    control.seek(0);
    control.write(fields);
    control.close();
    const QString rebuilt = folder + QStringLiteral("/rebuilt.deb");
    if (runAsRoot({QStringLiteral("dpkg-deb"), QStringLiteral("-Zgzip"), QStringLiteral("-b"), tree, rebuilt}).status != 0)
        return {};
    return rebuilt;
}

// The executables of the account's processes, as the kernel names them.
QStringList executablesOf(const TestAccount &user)
{
    QStringList executables;
    for (const pid_t pid : user.processes())
        executables << QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return executables;
}

struct RemovalCase {
    const char *name;
    bool upgradedWhileRunning;  // a rebuilt package installed over the running service first
    const char *removal;        // apt-get's command
    friend void PrintTo(const RemovalCase &row, std::ostream *out) { *out << row.name; }
};

class PackageRemoval : public ::testing::TestWithParam<RemovalCase> {};

} // namespace

// Removed while an account's service runs, without --uninstall first: the
// package stops it before its files go, also when an upgrade has replaced the
// files its supervisor was started from, so nothing runs on from deleted files
// or retries for ever, and the account's own files stay as they were.
TEST_P(PackageRemoval, StopsARunningServiceAndLeavesTheAccountsFiles)
{
    const RemovalCase &row = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "installs a package, which takes root";
    const QString package = qEnvironmentVariable("ZORVA_PACKAGE");
    if (package.isEmpty())
        GTEST_SKIP() << "ZORVA_PACKAGE names no .deb to install (scripts/test builds one)";
    ASSERT_FALSE(QFileInfo::exists(kInstalledProgram)) << "the package is installed already";
    ASSERT_FALSE(somethingListens()) << "port " << kConnectorPort << " on 127.0.0.1 is already taken";

    RemovedAtTheEnd removal;
    const CommandResult installed =
        apt({QStringLiteral("install"), QStringLiteral("--no-install-recommends"), QFileInfo(package).absoluteFilePath()});
    ASSERT_EQ(installed.status, 0) << installed.err.toStdString();
    TestAccount user;
    ASSERT_EQ(user.prepare(), Result<void>());
    const CommandResult started = user.run({kInstalledProgram, QStringLiteral("--install")});
    ASSERT_EQ(started.status, 0) << started.err.toStdString();
    ASSERT_TRUE(eventually([] { return somethingListens(); }, 20s));

    const auto files = [&] {
        QMap<QString, QByteArray> contents;
        for (const QString &folder : {QStringLiteral("/.config/zorva-mobile/LaunchAgents"), QStringLiteral("/.config/autostart")}) {
            const QDir directory(user.home() + folder);
            for (const QString &name : directory.entryList(QDir::Files)) {
                QFile file(directory.filePath(name));
                contents.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
        }
        return contents;
    };
    const QMap<QString, QByteArray> before = files();
    ASSERT_EQ(before.size(), 2) << "an agent and an autostart entry";

    if (row.upgradedWhileRunning) {
        const QString rebuilt = rebuiltPackage(QFileInfo(package).absoluteFilePath(), user.folder());
        ASSERT_FALSE(rebuilt.isEmpty()) << "the package could not be rebuilt";
        const CommandResult upgraded = apt({QStringLiteral("install"), QStringLiteral("--no-install-recommends"), rebuilt});
        ASSERT_EQ(upgraded.status, 0) << upgraded.err.toStdString();
        EXPECT_TRUE(executablesOf(user).contains(kInstalledBundle + QStringLiteral("/bin/connector-launchctl (deleted)")))
            << "the supervisor does not run from the replaced file: " << executablesOf(user).join(u' ').toStdString();
    }
    const CommandResult removed = apt({QString::fromLatin1(row.removal), kPackage});
    ASSERT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_FALSE(somethingListens());
    EXPECT_TRUE(user.processes().empty()) << "the account still runs " << user.processes().size() << " processes";
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(QDir(user.home() + QStringLiteral("/.zorva-mobile/connector/logs")).exists());
}

INSTANTIATE_TEST_SUITE_P(PackageEndToEnd, PackageRemoval,
                         ::testing::Values(RemovalCase {"Purged", false, "purge"},
                                           RemovalCase {"RemovedAfterAnUpgrade", true, "remove"}),
                         [](const ::testing::TestParamInfo<RemovalCase> &info) { return info.param.name; });
