/*
 * Checks controlsLook(), which works out from a ConnectorState alone how the connect, stop, retry
 * and provider controls appear. No session or transport is involved: each case fills in a fresh
 * state by hand and reads the returned look. The first test crosses every listed status with every
 * blocker, and the other two cover a provider that was edited and a state without a status.
 */
#include "controls_look.h"

#include "qt_print.h"

#include <gtest/gtest.h>

#include <functional>

// The controls follow the status; anything under way blocks them all.
TEST(ControlsLook, FollowsTheStatusAndEveryBlocker)
{
    // Titles, hiding and placement depend on the status alone, so these values must hold under
    // each blocker too.
    const struct {
        const char *status;
        bool connectHidden, stopHidden, stopInConnectPlace;
        QString connectTitle;
    } rows[] = {
        {"idle", false, true, false, QStringLiteral("开始连接")},
        {"connecting", false, false, false, QStringLiteral("正在连接…")},
        {"online", true, false, true, QStringLiteral("重新连接")},
        {"offline", false, false, false, QStringLiteral("重新连接")},
    };
    // The first entry blocks nothing and has to stay first, because the loop takes index 0 as the
    // free case.
    const std::function<void(ConnectorState &)> blockers[] = {
        [](ConnectorState &) {},
        [](ConnectorState &s) { s.serviceBusy = true; },
        [](ConnectorState &s) { s.serviceStopped = true; },
        [](ConnectorState &s) { s.serviceError = QString(); },
        [](ConnectorState &s) { s.mutating = true; },
    };
    for (const auto &row : rows) {
        for (std::size_t blocker = 0; blocker < std::size(blockers); ++blocker) {
            SCOPED_TRACE(testing::Message() << row.status << " blocker " << blocker);
            ConnectorState state;
            state.lastStatus = QString::fromLatin1(row.status);
            state.zorvaReady = true;
            blockers[blocker](state);
            const std::optional<ControlsLook> look = controlsLook(state);
            ASSERT_TRUE(look.has_value());
            const bool free = blocker == 0;
            // While connecting, connect and the provider choice are disabled even with no blocker,
            // but stop stays enabled so that the attempt can be ended.
            const bool connecting = std::string_view(row.status) == "connecting";
            EXPECT_EQ(look->connectTitle, row.connectTitle);
            EXPECT_EQ(look->connectHidden, row.connectHidden);
            EXPECT_EQ(look->connectEnabled, free && !connecting);
            EXPECT_EQ(look->providerEnabled, free && !connecting);
            EXPECT_EQ(look->stopHidden, row.stopHidden);
            EXPECT_EQ(look->stopInConnectPlace, row.stopInConnectPlace);
            EXPECT_EQ(look->stopEnabled, free);
            EXPECT_TRUE(look->retryHidden) << "the workbench is ready";
            EXPECT_EQ(look->retryEnabled, free);
        }
    }
}

// A provider picked but not yet used brings the connect button back to
// switch; the stop button then moves to the retry button's place.
TEST(ControlsLook, EditedProviderOffersToSwitch)
{
    ConnectorState state;
    state.lastStatus = QStringLiteral("online");
    state.providerEdited = true;
    const std::optional<ControlsLook> look = controlsLook(state);
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->connectTitle, QStringLiteral("切换并连接"));
    EXPECT_FALSE(look->connectHidden);
    EXPECT_FALSE(look->connectEnabled) << "no workbench yet";
    EXPECT_FALSE(look->stopInConnectPlace);
    // Hidden although the workbench is not ready, which leaves its place to the stop button.
    EXPECT_TRUE(look->retryHidden);
}

// Without a status there is no look at all. The two fields set here show that neither a ready
// workbench nor an edited provider brings one about.
TEST(ControlsLook, NoneWithoutAStatus)
{
    ConnectorState state;
    state.zorvaReady = true;
    state.providerEdited = true;
    EXPECT_FALSE(controlsLook(state).has_value());
}
