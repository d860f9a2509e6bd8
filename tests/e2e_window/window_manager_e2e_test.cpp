#include "running_app.h"
#include "x_display.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

// The program under openbox, a real window manager, which frames, moves,
// minimises and closes windows as a desktop does; a bare X server does none
// of that.
namespace {

bool allToolsPresent()
{
    for (const char *tool : {"Xvfb", "xdotool", "openbox", "runuser"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            ADD_FAILURE() << tool << " is missing";
            return false;
        }
    }
    return true;
}

} // namespace

TEST(WindowManagerEndToEnd, QuittingDoesNotWaitForAHangingServiceCall)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creates an unprivileged user, which takes root";
    ASSERT_TRUE(allToolsPresent());
    const QString bundle = qEnvironmentVariable("ZORVA_BUNDLE_DIR");
    UnprivilegedUser user;
    const std::optional<QString> problem = UnprivilegedUser::prepare(user);
    ASSERT_FALSE(problem) << problem->toStdString();
    // A bundle whose service manager hangs in its first call until the hold file goes.
    const std::optional<QString> copy = user.copyIn(bundle, QStringLiteral("Held.bundle"));
    ASSERT_TRUE(copy);
    const QString control = *copy + QStringLiteral("/bin/connector-launchctl");
    ASSERT_TRUE(QFile::remove(control));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVA_SCRIPTED_LAUNCHCTL), control));
    ASSERT_EQ(runAsRoot({QStringLiteral("chown"), QString::number(user.uid()), control}).status, 0);
    QFile hold(*copy + QStringLiteral("/bin/hold"));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.close();
    UserCleanup cleanup{user, QString()};

    XDisplay display;
    std::optional<QString> failure = display.start();
    ASSERT_FALSE(failure) << failure->toStdString();
    failure = display.startWindowManager();
    ASSERT_FALSE(failure) << failure->toStdString();

    RunningApp app(user, *copy + QStringLiteral("/bin/zorva-connector"), display.name());
    std::optional<QString> window;
    ASSERT_TRUE(eventually([&] { return (window = display.findWindow(kWindowTitle)).has_value(); }, 40))
        << "no window; the program said:\n" << app.errors().toStdString();
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(*copy + QStringLiteral("/bin/calls")); }, 20))
        << "the service start never called the service manager";

    display.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
    QElapsedTimer clock;
    clock.start();
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(app.ended(10)) << "still running while the service manager hangs";
    std::printf("quit with a hanging service call: the process ended %lld ms after the key\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(app.exitCode(), 0);
    // The hanging call ended with the program: nothing of the user's is left.
    EXPECT_TRUE(eventually([&] { return user.processes().empty(); }, 5));
}
