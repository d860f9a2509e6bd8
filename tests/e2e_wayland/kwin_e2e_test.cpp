#include "desktop_end_to_end.h"
#include "kwin_session.h"

using namespace std::chrono_literals;

// The program as a Wayland client of KWin, on a virtual output.
namespace {

class KWinEndToEnd : public DesktopEndToEnd<KWinSession> {
protected:
    KWinEndToEnd() : DesktopEndToEnd("kwin") {}

    // The top-left corner of the window's content on the layout, below its
    // menu bar: the frame's decoration is as wide on the left as on the right.
    QPoint contentOrigin() override
    {
        const std::optional<KWinWindow> window = session->findWindow(kWindowTitle);
        if (!window)
            return {};
        const QRect frame = window->frame;
        const int border = (frame.width() - kWindowWidth) / 2;
        return QPoint(frame.left() + border, frame.bottom() + 1 - border - kContentHeight);
    }

    // Another program's window, moved clear of the program's, to switch to.
    std::unique_ptr<RunningApp> otherWindowBeside()
    {
        std::unique_ptr<RunningApp> other = otherWindow();
        const auto inTheCorner = [&] {
            const std::optional<KWinWindow> window = session->findWindow(kOtherTitle);
            return window && window->frame.topLeft() == QPoint(0, 0);
        };
        return other && session->placeInTopLeftCorner(kOtherTitle) && eventually(inTheCorner, 10s) ? std::move(other)
                                                                                                  : nullptr;
    }

    // Asked again until KWin has done it: a popup that is closing may still
    // hold the focus for a moment.
    void focus(const QString &title) override
    {
        const auto activated = [&] {
            session->activate(title);
            return eventually([&] { return windowFocused(title); }, 1s);
        };
        EXPECT_TRUE(eventually(activated, 10s)) << title.toStdString();
    }

    bool windowFocused(const QString &title) override
    {
        const std::optional<KWinWindow> window = session->findWindow(title);
        return window && window->active;
    }
};

} // namespace

TEST_F(KWinEndToEnd, FirstClickIntoTheNameFieldCountsAndTheCodeReads)
{
    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    const std::unique_ptr<RunningApp> other = otherWindowBeside();
    ASSERT_TRUE(other);
    expectTheFirstClickIntoTheNameFieldToCount();
}

TEST_F(KWinEndToEnd, RelaunchWithATokenFocusesTheWindow)
{
    expectARelaunchWithATokenToFocusTheWindow();
}

TEST_F(KWinEndToEnd, FollowsTheColourSchemeLiveThroughThePortal)
{
    const std::unique_ptr<RunningApp> app = launch();
    ASSERT_TRUE(waitForWindow(kWindowTitle, *app));
    expectTheWindowToFollowTheDarkPreference([&](bool dark) { return session->setDark(dark); });
}
