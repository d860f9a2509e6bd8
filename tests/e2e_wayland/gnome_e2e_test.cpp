/*
 * Runs three GNOME checks on top of the shared desktop fixture: the first click into the name
 * field, a relaunch that raises a covered window, and the live dark preference. Setup first lets
 * the base create the user, bundle and session, then writes a desktop entry so the shell can
 * launch the program by its id. Each test starts with that launch and goes on only once the window
 * is found. The overrides for content origin, focus and focus state feed the shared expectations,
 * which turn them into clicks and waits.
 */
#include "desktop_end_to_end.h"
#include "gnome_session.h"

#include <thread>

using namespace std::chrono_literals;

// The program on GNOME Shell, launched as from the dash: on Xwayland, as it
// chooses there.
namespace {

const QString kDesktopId = QStringLiteral("zorva-connector.desktop");
// How long after the window shows the launch may still look busy.
constexpr auto kLaunchFeedbackEnds = 2s;

class GnomeEndToEnd : public DesktopEndToEnd<GnomeSession> {
protected:
    GnomeEndToEnd() : DesktopEndToEnd("gnome") {}

    void SetUp() override
    {
        DesktopEndToEnd::SetUp();
        // A skip or fatal failure in the base only returns from the base's own function, so
        // without this check the code below would run with no session.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The program's desktop file, as its package installs it, naming this copy.
        const QString applications = user.home() + QStringLiteral("/.local/share/applications");
        ASSERT_EQ(user.run({QStringLiteral("mkdir"), QStringLiteral("-p"), applications}).status, 0);
        QFile entry(applications + u'/' + kDesktopId);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nTerminal=false\n"
                                   "StartupNotify=true\nStartupWMClass=zorva-connector\n")
                        .arg(kWindowTitle, executable)
                        .toUtf8());
    }

    // The program launched from the dash until its window shows.
    bool launchFromTheDash()
    {
        // Retried because the entry was written after the session started, and the shell may not
        // list it at once. A failure here doesn't stop the function; the result depends on the
        // window alone.
        EXPECT_TRUE(eventually([&] { return session->launchApp(kDesktopId); }, 20s))
            << "the shell found no " << kDesktopId.toStdString();
        const bool shown = eventually([&] { return session->findWindow(kWindowTitle).has_value(); }, 40s);
        EXPECT_TRUE(shown) << "no window; the shell said:\n" << session->log().toStdString();
        return shown;
    }

    // The top-left corner of the window's content, below mutter's title bar
    // and the menu bar.
    QPoint contentOrigin() override
    {
        const std::optional<GnomeWindow> window = session->findWindow(kWindowTitle);
        if (!window)
            return {};
        const QRect frame = window->frame;
        // Side borders are split evenly and the height is counted up from the bottom, so the title
        // bar's height isn't needed. QRect::bottom() is top + height - 1, hence the + 1: a frame
        // at (100, 50) sized 660 by 640 gives (104, 132).
        return QPoint(frame.left() + (frame.width() - kWindowWidth) / 2, frame.bottom() + 1 - kContentHeight);
    }

    void focus(const QString &title) override
    {
        session->activate(title);
        EXPECT_TRUE(eventually([&] { return windowFocused(title); }, 10s)) << title.toStdString();
    }

    bool windowFocused(const QString &title) override
    {
        const std::optional<GnomeWindow> window = session->findWindow(title);
        // Focus alone isn't enough: a focused window still covered by another counts as not
        // raised.
        return window && window->focused && window->onTop;
    }
};

} // namespace

TEST_F(GnomeEndToEnd, FirstClickIntoTheNameFieldCountsAndTheCodeReads)
{
    ASSERT_TRUE(launchFromTheDash());
    const std::unique_ptr<RunningApp> other = otherWindow();
    ASSERT_TRUE(other);
    expectTheFirstClickIntoTheNameFieldToCount();
}

TEST_F(GnomeEndToEnd, RelaunchRaisesTheCoveredWindowAndNoLaunchStaysBusy)
{
    ASSERT_TRUE(launchFromTheDash());
    std::this_thread::sleep_for(kLaunchFeedbackEnds);
    EXPECT_EQ(session->openStartupSequences(), 0) << "the first launch still shows a busy pointer";

    const std::unique_ptr<RunningApp> other = otherWindow();
    ASSERT_TRUE(other);
    focus(kOtherTitle);
    // Asked once, not retried, so a single launch has to raise the window.
    ASSERT_TRUE(session->launchApp(kDesktopId));
    EXPECT_TRUE(eventually([&] { return windowFocused(kWindowTitle); }, 10s))
        << "the window was not raised; the shell said:\n" << session->log().toStdString();
    std::this_thread::sleep_for(kLaunchFeedbackEnds);
    EXPECT_EQ(session->openStartupSequences(), 0) << "the second launch still shows a busy pointer";
    keep(session->screenshot(), QStringLiteral("raised"));
}

TEST_F(GnomeEndToEnd, FollowsTheStylePreferenceLiveThroughThePortal)
{
    ASSERT_TRUE(launchFromTheDash());
    expectTheWindowToFollowTheDarkPreference([&](bool dark) { return session->setDark(dark); });
}
