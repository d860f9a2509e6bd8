#include "window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacementTest, TheFrameLiesInTheAvailableAreaOrStartsAtItsTop)
{
    // 1280 × 800 at scale 1.25 with GNOME's top bar of 32 logical pixels.
    const QRect available(0, 32, 1024, 608);
    const struct {
        QRect frame;
        QPoint placed;
    } cases[] = {
        // Inside already: left where it is.
        {{186, 40, 654, 560}, {186, 40}},
        {{0, 32, 1024, 608}, {0, 32}},
        // Fits, but hangs over an edge: centred on that axis.
        {{186, 100, 654, 560}, {186, 56}},
        {{186, 10, 654, 560}, {186, 56}},
        {{-20, 40, 654, 560}, {185, 40}},
        // Taller than the area: its title bar at the top of it.
        {{186, 11, 654, 619}, {186, 32}},
        {{186, 60, 654, 619}, {186, 32}},
        // Wider: at the left edge.
        {{-5, 40, 1100, 560}, {0, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << ',' << c.frame.y() << ' ' << c.frame.width() << 'x'
                                        << c.frame.height());
        EXPECT_EQ(reachableFrameTopLeft(c.frame, available), c.placed);
    }
}

} // namespace
