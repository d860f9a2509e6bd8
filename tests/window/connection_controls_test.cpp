/*
 * Checks which connection controls are shown, enabled and titled for each state of the connector.
 * The first test feeds hand-made ConnectorState records through controlsLook and showControls and
 * compares the widgets with a table of expectations. The others go through the window's own paths,
 * rendering documents and changing the provider pop-up, to see when a pick counts as an edit and
 * when the controls must stay untouched. Showing, enabling and placing are checked separately,
 * because a hidden button still has an enabled state and a frame.
 */
#include "window_fixture.h"

#include "controls_look.h"

#include <QTest>

#include <array>

namespace {

// One row per status, as the controls read for it.
struct StatusRow {
    // The raw status text that goes into ConnectorState::lastStatus.
    const char *status;
    const char *title;         // connect title while the provider is not edited
    bool titleFollowsEdit;     // "切换并连接" while it is
    bool connectShownPlain;    // connect button shown, provider not edited
    bool stopShown;
    // 222 is the connect button's own place, free only when that button is hidden; 255 is just
    // below it, as connect is 32 high.
    int stopYPlain;            // stop button's y, provider not edited (255 once edited)
    // The opposite of stopShown in every row: retry sits at y 255 too, so the two must not be
    // shown together.
    bool retryPossible;        // retry shown unless the workbench is ready or being checked
    bool popupPossible;        // pop-up may be enabled
    bool connectPossible;      // connect may be enabled (with a ready workbench)
};

// Online is the one status that hides an unedited connect button, and connecting is the one that
// locks the pop-up and connect whatever else holds.
constexpr std::array<StatusRow, 5> kStatusRows{{
    {"idle", "开始连接", true, true, false, 255, true, true, true},
    {"connecting", "正在连接…", false, true, true, 255, false, false, false},
    {"online", "重新连接", true, false, true, 222, false, true, true},
    {"offline", "重新连接", true, true, true, 255, false, true, true},
    {"error", "重新连接", true, true, false, 255, true, true, true},
}};

// Reasons that disable the controls. The test sets at most one at a time, so each has to be enough
// by itself.
enum class Blocker { none, serviceBusy, serviceStopped, serviceError, mutating };
constexpr std::array<Blocker, 5> kBlockers{Blocker::none, Blocker::serviceBusy, Blocker::serviceStopped,
                                           Blocker::serviceError, Blocker::mutating};

struct ShownControls {
    bool popupEnabled, connectEnabled, connectHidden, stopEnabled, stopHidden, retryEnabled, retryHidden;
    QString connectTitle, retryTitle;
    QRect stopFrame;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further work.
    bool operator==(const ShownControls &) const = default;
};

// The values follow the order of the struct's members. Seven of them are bools, so two swapped
// ones would still compile.
ShownControls shown(const ConnectorViews &v)
{
    return {v.relayProvider->isEnabled(), v.connect->isEnabled(), v.connect->isHidden(),
            v.disconnect->isEnabled(),    v.disconnect->isHidden(), v.retry->isEnabled(),
            v.retry->isHidden(),          v.connect->text(),        v.retry->text(),
            v.disconnect->geometry()};
}

} // namespace

TEST_F(WindowTest, ControlsFollowStatusEditReadinessAndBlockers)
{
    // The name field and the reset button belong to the document and the
    // actions; the controls' rules must leave them as they are.
    views().deviceName->setEnabled(true);
    views().reset->show();
    views().reset->setEnabled(false);
    views().reset->setText(QStringLiteral("解除配对并生成新码"));

    // 5 statuses × 2 × 2 × 2 × 5 blockers make 200 combinations, all shown on the same window, so
    // each one must also undo what the one before it left.
    for (const StatusRow &row : kStatusRows)
        for (const bool edited : {false, true})
            for (const bool ready : {false, true})
                for (const bool checking : {false, true})
                    for (const Blocker blocker : kBlockers) {
                        SCOPED_TRACE(testing::Message() << row.status << " edited " << edited << " ready " << ready
                                                        << " checking " << checking << " blocker "
                                                        << int(blocker));
                        ConnectorState state;
                        state.lastStatus = QString::fromUtf8(row.status);
                        state.providerEdited = edited;
                        state.zorvaReady = ready;
                        state.zorvaChecking = checking;
                        state.serviceBusy = blocker == Blocker::serviceBusy;
                        state.serviceStopped = blocker == Blocker::serviceStopped;
                        // An optional that holds a value is what blocks here; the other blockers
                        // are plain flags.
                        state.serviceError = blocker == Blocker::serviceError ? std::optional<QString>(QString())
                                                                              : std::nullopt;
                        state.mutating = blocker == Blocker::mutating;
                        const std::optional<ControlsLook> look = controlsLook(state);
                        ASSERT_TRUE(look.has_value());
                        controller->showControls(*look);

                        const bool free = blocker == Blocker::none;
                        const ConnectorViews &v = views();
                        // The title is checked even where the button is hidden: online and not
                        // edited still reads "重新连接".
                        const QString title = edited && row.titleFollowsEdit ? QStringLiteral("切换并连接")
                                                                             : QString::fromUtf8(row.title);
                        EXPECT_EQ(v.connect->text(), title);
                        // An edit shows the connect button for every status. isHidden reads the
                        // widget's own flag, so the window need not be on screen.
                        EXPECT_EQ(v.connect->isHidden(), !(row.connectShownPlain || edited));
                        // Idle, ready and unblocked gives an enabled button; take away readiness
                        // or add any blocker and it is disabled. Connecting leaves it disabled in
                        // all cases.
                        EXPECT_EQ(v.connect->isEnabled(), free && row.connectPossible && ready);
                        EXPECT_EQ(v.relayProvider->isEnabled(), free && row.popupPossible);
                        EXPECT_EQ(v.disconnect->isHidden(), !row.stopShown);
                        EXPECT_EQ(v.disconnect->isEnabled(), free);
                        // Online moves from 222 to 255 once edited, to make room for the connect
                        // button that then appears; the other rows stay at 255.
                        EXPECT_EQ(v.disconnect->geometry(), QRect(14, edited ? 255 : row.stopYPlain, 276, 29));
                        EXPECT_EQ(v.retry->text(), QStringLiteral("重新检测"));
                        // Idle, not ready and not being checked shows retry; while a check runs it
                        // is hidden again.
                        EXPECT_EQ(v.retry->isHidden(), !(row.retryPossible && !ready && !checking));
                        EXPECT_EQ(v.retry->isEnabled(), free);
                        EXPECT_TRUE(v.deviceName->isEnabled());
                        EXPECT_FALSE(v.reset->isHidden());
                        EXPECT_FALSE(v.reset->isEnabled());
                        EXPECT_EQ(v.reset->text(), QStringLiteral("解除配对并生成新码"));
                    }
}

TEST_F(WindowTest, ControlsStayAsTheyAreWithoutAStatus)
{
    // lastStatus stays unset. Being edited and ready would otherwise be enough to change the
    // connect button.
    ConnectorState withoutStatus;
    withoutStatus.providerEdited = true;
    withoutStatus.zorvaReady = true;
    EXPECT_FALSE(controlsLook(withoutStatus).has_value());

    // Taken before the pick, so it also shows that the pick is recorded in the state without
    // moving any control.
    const ShownControls before = shown(views());
    views().relayProvider->setCurrentIndex(1);
    controller->providerChanged();
    ASSERT_TRUE(state().providerEdited);
    EXPECT_EQ(shown(views()), before);

    Document online;
    online.status = "online";
    render(online);
    // After a status has been shown, renderUnavailable must hold as well: neither a pick nor an
    // explicit update may bring the online controls back.
    controller->renderUnavailable();
    const ShownControls unavailable = shown(views());
    views().relayProvider->setCurrentIndex(1);
    controller->providerChanged();
    ASSERT_TRUE(state().providerEdited);
    controller->updateConnectionControls();
    EXPECT_EQ(shown(views()), unavailable);
}

TEST_F(WindowTest, PickingTheOtherProviderOffersToSwitch)
{
    Document online;
    online.status = "online";
    render(online);
    QComboBox *popup = views().relayProvider;
    ASSERT_TRUE(popup->isEnabled());
    EXPECT_TRUE(views().connect->isHidden());
    EXPECT_EQ(views().disconnect->geometry().y(), 222);

    // A key press on the closed pop-up moves the choice as a user would, so the window's own
    // handler runs without a direct call to providerChanged.
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(controller->selectedProvider(), QStringLiteral("thirdparty"));
    EXPECT_TRUE(state().providerEdited);
    EXPECT_FALSE(views().connect->isHidden());
    EXPECT_EQ(views().connect->text(), QStringLiteral("切换并连接"));
    // Enabled because the Document's default workbench state is ready and nothing blocks.
    EXPECT_TRUE(views().connect->isEnabled());
    EXPECT_EQ(views().disconnect->geometry().y(), 255);

    // A document meanwhile keeps the user's pending choice.
    render(online);
    EXPECT_EQ(popup->currentIndex(), 1);

    // Going back to the provider the service reported ends the edit, which hides connect and lifts
    // the stop button to 222 again.
    QTest::keyClick(popup, Qt::Key_Up);
    EXPECT_FALSE(state().providerEdited);
    EXPECT_TRUE(views().connect->isHidden());
    EXPECT_EQ(views().connect->text(), QStringLiteral("重新连接"));
    EXPECT_EQ(views().disconnect->geometry().y(), 222);
}

TEST_F(WindowTest, SelectedProviderComesFromTheItemData)
{
    QComboBox *popup = views().relayProvider;
    EXPECT_EQ(controller->selectedProvider(), QStringLiteral("marrowfin"));
    popup->setCurrentIndex(1);
    EXPECT_EQ(controller->selectedProvider(), QStringLiteral("thirdparty"));
    // With no current item there is no item data, and the answer falls back to "marrowfin".
    popup->setCurrentIndex(-1);
    EXPECT_EQ(controller->selectedProvider(), QStringLiteral("marrowfin"));
}

TEST_F(WindowTest, ProviderReportedByTheServiceIsSelectedWithoutCountingAsAnEdit)
{
    Document idle;
    idle.relayProvider = "thirdparty";
    render(idle);
    EXPECT_EQ(views().relayProvider->currentIndex(), 1);
    EXPECT_EQ(state().savedProvider, QStringLiteral("thirdparty"));
    EXPECT_FALSE(state().providerEdited);
    // An edit would have turned this title into "切换并连接".
    EXPECT_EQ(views().connect->text(), QStringLiteral("开始连接"));

    // Without a reported provider any pick counts as a change.
    ConnectorWindow unreported;
    unreported.buildWindow();
    unreported.providerChanged();
    EXPECT_TRUE(unreported.state().providerEdited);
}
