#include "window_fixture.h"

#include <QApplication>
#include <QTest>

#include <functional>

#include <array>

namespace {

const QString kUnpairedIdleHint = QStringLiteral("点击「开始连接」后\n用手机相机或「扫一扫」扫码");
const QString kPairedHint = QStringLiteral("✓  手机已配对\n可在手机上继续工作");

struct StatusLook {
    const char *status;
    const char *badge;
    ConnectorColor color;
    const char *unpairedHint;
};

const std::array<StatusLook, 5> kStatusLooks{{
    {"online", "●  已连接", ConnectorColor::systemGreenColor, "正在生成配对二维码…"},
    {"idle", "●  未连接", ConnectorColor::secondaryLabelColor, "点击「开始连接」后\n用手机相机或「扫一扫」扫码"},
    {"connecting", "●  正在连接", ConnectorColor::systemOrangeColor, "正在连接，稍后显示二维码…"},
    {"offline", "●  连接中断", ConnectorColor::systemRedColor, "连接恢复后可扫码"},
    {"error", "●  连接失败", ConnectorColor::systemRedColor, "点击「开始连接」后\n用手机相机或「扫一扫」扫码"},
}};

} // namespace

TEST_F(WindowTest, StatusPairingAndCodeDecideBadgeHintAndResetButton)
{
    for (const StatusLook &row : kStatusLooks)
        for (const bool paired : {false, true})
            for (const bool live : {false, true}) {
                // A code comes only while online, and only on its own pairing line.
                if (live && (paired || std::string_view(row.status) != "online"))
                    continue;
                SCOPED_TRACE(testing::Message() << row.status << " paired " << paired << " code " << live);
                Document document;
                document.status = row.status;
                document.pairing = paired ? "paired" : "";
                if (live)
                    document.withCode(21, nowMs + 30'000);
                render(document);

                const ConnectorViews &v = views();
                EXPECT_EQ(v.badge->fullText(), QString::fromUtf8(row.badge));
                EXPECT_EQ(v.badge->textColor(), row.color);
                EXPECT_EQ(state().lastStatus, QString::fromUtf8(row.status));
                EXPECT_EQ(state().paired, paired);
                const bool online = std::string_view(row.status) == "online";
                EXPECT_EQ(v.reset->isHidden(), !online);
                EXPECT_TRUE(v.reset->isEnabled());
                EXPECT_EQ(v.reset->text(), paired ? QStringLiteral("解除配对并生成新码") : QStringLiteral("生成新二维码"));
                EXPECT_EQ(v.qr->isHidden(), !live);
                EXPECT_EQ(v.pairHint->isHidden(), live);
                if (live) {
                    EXPECT_EQ(state().code, QStringLiteral("428913"));
                    EXPECT_EQ(state().expiresAt, nowMs + 30'000);
                    EXPECT_EQ(v.qr->size(), 21);
                    EXPECT_EQ(v.pairDetail->fullText(), QStringLiteral("配对码 428913  ·  剩余 0:30"));
                } else {
                    EXPECT_EQ(v.pairHint->fullText(), paired ? kPairedHint : QString::fromUtf8(row.unpairedHint));
                    EXPECT_FALSE(state().code.has_value());
                    EXPECT_EQ(state().expiresAt, 0);
                    EXPECT_EQ(v.qr->size(), 0);
                    EXPECT_EQ(v.pairDetail->fullText(), QString());
                }
            }
}

TEST_F(WindowTest, WorkbenchLineFollowsDetection)
{
    const struct {
        const char *state;
        const char *detail;
        QString text;
        bool ready, checking;
    } cases[] = {
        {"ready", "Zorva 2.4", QStringLiteral("已找到 Zorva 工作台\nZorva 2.4"), true, false},
        {"ready", "", QStringLiteral("已找到 Zorva 工作台\n"), true, false},
        {"checking", "ignored", QStringLiteral("正在检测 Zorva 工作台…"), false, true},
        {"missing", "ignored", QStringLiteral("尚未找到可用的 Zorva\n请先安装或打开 Zorva 工作台。"), false, false},
        {"Ready", "ignored", QStringLiteral("尚未找到可用的 Zorva\n请先安装或打开 Zorva 工作台。"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        Document document;
        document.zorvaState = c.state;
        document.zorvaDetail = c.detail;
        render(document);
        EXPECT_EQ(views().zorva->fullText(), c.text);
        EXPECT_EQ(state().zorvaReady, c.ready);
        EXPECT_EQ(state().zorvaChecking, c.checking);
    }
}

TEST_F(WindowTest, NoticeAndProjectsLines)
{
    Document document;
    document.notice = "中继暂时不可用";
    document.projects = "12";
    render(document);
    EXPECT_EQ(views().notice->fullText(), QStringLiteral("中继暂时不可用"));
    EXPECT_EQ(views().projects->fullText(), QStringLiteral("Zorva 工作台 · 12 个本地项目"));

    document.notice = "中继恢复";
    document.projects.clear();
    render(document);
    EXPECT_EQ(views().notice->fullText(), QStringLiteral("中继恢复"));
    EXPECT_EQ(views().projects->fullText(), QString());
}

TEST_F(WindowTest, FieldsThatAreNotUtf8ShowAsEmpty)
{
    Document document;
    document.deviceName = "\xff\xfe";
    document.notice = "\xe4\xb8";   // a character cut short at the end
    document.projects = "1\xc0\xaf"; // an overlong encoding
    document.zorvaDetail = "\xed\xa0\x80"; // a lone surrogate
    render(document);
    EXPECT_EQ(views().deviceName->text(), QString());
    EXPECT_EQ(views().notice->fullText(), QString());
    EXPECT_EQ(views().projects->fullText(), QString());
    EXPECT_EQ(views().zorva->fullText(), QStringLiteral("已找到 Zorva 工作台\n"));
}

TEST_F(WindowTest, UpdateIsOfferedOnlyForAPlainHttpsPage)
{
    const struct {
        const char *version;
        const char *page;
        bool offered;
    } cases[] = {
        {"2.5.0", "https://zorva.example/download", true},
        {"2.5.0", "HTTPS://zorva.example/download", true},
        {"2.5.0", "http://zorva.example/download", false},
        {"2.5.0", "https:///download", false},
        {"2.5.0", "https://user@zorva.example/download", false},
        {"2.5.0", "https://user:secret@zorva.example/download", false},
        {"", "https://zorva.example/download", false},
        {"2.5.0", "https://zorva.example/a b", false},
        {"2.5.0", "https://zorva.example/%zz", false},
        {"2.5.0", "", false},
        {"2.5.0", "zorva.example/download", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.version << "\" " << c.page);
        Document document;
        document.updateVersion = c.version;
        document.updateURL = c.page;
        render(document);
        EXPECT_EQ(state().updateURL.has_value(), c.offered);
        EXPECT_EQ(views().updateNotice->isHidden(), !c.offered);
        EXPECT_EQ(views().downloadUpdate->isHidden(), !c.offered);
        EXPECT_EQ(views().downloadUpdate->isEnabled(), c.offered);
        EXPECT_EQ(views().updateNotice->fullText(), c.offered ? QStringLiteral("发现新版本 2.5.0") : QString());
        if (c.offered) {
            EXPECT_EQ(state().updateURL->host(), QStringLiteral("zorva.example"));
        }
    }
}

TEST_F(WindowTest, TypedNameIsNeverOverwritten)
{
    Document document;
    render(document);
    QLineEdit *field = views().deviceName;
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));
    EXPECT_FALSE(state().nameEdited);

    QTest::keyClicks(field, "-2");
    EXPECT_TRUE(state().nameEdited);
    field->clear();
    field->setText(QStringLiteral("书房的电脑"));
    field->clearFocus();

    document.deviceName = "客厅电脑";
    render(document);
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));

    // The status still decides whether the field can be edited.
    document.status = "online";
    render(document);
    EXPECT_FALSE(field->isEnabled());
    document.status = "offline";
    render(document);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));
}

namespace {

// Activates the window through the platform, as a window switch does.
void activate(QWidget *window)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST_F(WindowTest, ActivatingTheWindowLeavesTheNameFollowingTheDocument)
{
    window()->show();
    activate(window());
    Document document;
    render(document);
    QLineEdit *field = views().deviceName;
    ASSERT_TRUE(field->isEnabled());

    QWidget other;
    other.show();
    for (int round = 0; round < 2; ++round) {
        activate(&other);
        activate(window());
        EXPECT_FALSE(field->hasFocus());
        document.deviceName = round == 0 ? "客厅电脑" : "卧室电脑";
        render(document);
        EXPECT_EQ(field->text(), QString::fromStdString(document.deviceName));
    }
}

namespace {

// How the user puts focus into the name field.
struct EnterField {
    const char *name;
    std::function<void(QWidget *window, QLineEdit *field)> enter;
    friend void PrintTo(const EnterField &way, std::ostream *out) { *out << way.name; }
};

class NameFocusTest : public WindowTest, public testing::WithParamInterface<EnterField> {};

} // namespace

TEST_P(NameFocusTest, NameTheUserIsInIsLeftAlone)
{
    window()->show();
    activate(window());
    Document document;
    render(document);
    QLineEdit *field = views().deviceName;
    GetParam().enter(window(), field);
    ASSERT_TRUE(field->hasFocus());

    document.deviceName = "客厅电脑";
    render(document);
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));
    EXPECT_FALSE(state().nameEdited);

    // Still the user's after switching to another window and back.
    QWidget other;
    other.show();
    activate(&other);
    activate(window());
    EXPECT_TRUE(field->hasFocus());
    render(document);
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));

    // Disabled while connecting, whether or not the text was written; that
    // takes the focus out of the field, and the document's name shows again.
    document.status = "connecting";
    render(document);
    EXPECT_FALSE(field->isEnabled());
    document.status = "idle";
    render(document);
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->text(), QStringLiteral("客厅电脑"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NameFocusTest,
    testing::Values(EnterField{"Click", [](QWidget *, QLineEdit *field) { QTest::mouseClick(field, Qt::LeftButton); }},
                    EnterField{"Tab",
                               [](QWidget *window, QLineEdit *field) {
                                   for (int presses = 0; presses < 20 && !field->hasFocus(); ++presses)
                                       QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
                               }}),
    [](const testing::TestParamInfo<EnterField> &info) { return std::string(info.param.name); });

namespace {

// A press into the field of an inactive window activates the window too. The
// two reach Qt in either order: X11 window managers and Wayland compositors
// send the activation first, but Qt's Wayland client may apply it only after
// the press. Or the window is active for Qt with nothing inside focused yet
// (a fresh window, or one whose activation is still on its way), and the
// press's own focus comes first, from none.
enum class Activation { BeforePress, AfterPress, NothingFocused };

struct PressOrder {
    const char *name;
    Activation activation;
    friend void PrintTo(const PressOrder &order, std::ostream *out) { *out << order.name; }
};

class FirstPressTest : public WindowTest, public testing::WithParamInterface<PressOrder> {};

} // namespace

TEST_P(FirstPressTest, FirstPressIntoTheFieldOfAnInactiveWindowCounts)
{
    window()->show();
    activate(window());
    Document document;
    render(document);
    QLineEdit *field = views().deviceName;
    QWidget other;
    other.show();
    activate(&other);

    const Activation activation = GetParam().activation;
    if (activation != Activation::AfterPress)
        activate(window());
    if (activation == Activation::NothingFocused)
        QApplication::focusWidget()->clearFocus();
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
    if (activation == Activation::AfterPress)
        activate(window());
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(controller->nameFocusedByTheUser());

    // A document meanwhile leaves the field alone, and typing goes where the
    // window's keyboard focus is.
    document.deviceName = "客厅电脑";
    render(document);
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑"));
    QTest::keyClick(window()->windowHandle(), '2');
    EXPECT_EQ(field->text(), QStringLiteral("书房的电脑2"));
}

INSTANTIATE_TEST_SUITE_P(Orders, FirstPressTest,
                         testing::Values(PressOrder{"ActivationThenPress", Activation::BeforePress},
                                         PressOrder{"PressThenActivation", Activation::AfterPress},
                                         PressOrder{"PressIntoAnActiveWindowWithNothingFocused",
                                                    Activation::NothingFocused}),
                         [](const testing::TestParamInfo<PressOrder> &info) { return std::string(info.param.name); });
