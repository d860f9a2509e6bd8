/*
 * Builds the window's widget tree and returns pointers to the parts that change later.
 * buildConnectorLayout() installs the accessibility factory, fixes the window's frame and size,
 * then puts a canvas in the window, two cards on the canvas and the controls on the cards, mostly
 * through the small helpers above it. Frames are absolute and count from the parent's corner, so a
 * card takes its contents along when it moves. Qt parents own the widgets, so the returned
 * pointers last no longer than the window.
 */
#include "connector_views.h"

#include "connector_accessible.h"
#include "connector_button_style.h"
#include "connector_canvas.h"
#include "connector_card.h"
#include "connector_label.h"
#include "connector_qr_view.h"
#include "connector_text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <mutex>

namespace {

constexpr QSize kWindowSize(652, 558);
constexpr int kIconSide = 39;
// The size of the platform's regular control font, in device-independent
// pixels like every frame, so a large desktop font cannot clip a title.
constexpr int kControlFontSize = 13;

ConnectorLabel *addLabel(QWidget *parent, const QRect &frame, const QString &text, int size,
                         QFont::Weight weight, Qt::Alignment align,
                         std::optional<ConnectorColor> color = std::nullopt,
                         QAccessible::Role role = QAccessible::StaticText)
{
    auto *label = new ConnectorLabel(text, size, weight, align, parent, role);
    label->setGeometry(frame);
    // The colour is resolved against the parent's palette, so the label must have its parent by
    // now. Without a colour the label keeps the palette's own text colour.
    if (color)
        label->setTextColor(*color);
    return label;
}

void useControlFont(QWidget *control)
{
    QFont font = control->font();
    font.setPixelSize(kControlFontSize);
    control->setFont(font);
}

QPushButton *addButton(QWidget *parent, const QRect &frame, const QString &title)
{
    auto *button = new QPushButton(title, parent);
    button->setGeometry(frame);
    useControlFont(button);
    return button;
}

// The application's icon, or ours while it has none.
QIcon applicationIcon()
{
    const QIcon own = QApplication::windowIcon();
    return own.isNull() ? QIcon(QStringLiteral(":/zorva/zorva-connector.svg")) : own;
}

// A large icon is shrunk to the frame; a small one keeps its size.
QLabel *addIcon(QWidget *parent, const QRect &frame, const QIcon &icon)
{
    auto *image = new QLabel(parent);
    image->setGeometry(frame);
    image->setAlignment(Qt::AlignCenter);
    // Passing the device pixel ratio keeps the icon sharp on scaled screens: a 39-unit frame at
    // ratio 2 asks for up to 78 by 78 device pixels.
    image->setPixmap(icon.pixmap(frame.size(), parent->devicePixelRatioF()));
    return image;
}

// Return clicks the connect button, but only while the button could be
// clicked by hand.
void bindReturn(QWidget *window, QPushButton *button)
{
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), window);
        // The button is also the connection's context object: once it is destroyed the connection
        // is gone, and the captured pointer is not used again.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
}

} // namespace

ConnectorViews buildConnectorLayout(QWidget *window)
{
    // The factory serves the whole process, so building another window must not install it twice.
    // It goes in before the widgets below exist, so they are described by it from the start.
    static std::once_flag accessibleFactory;
    std::call_once(accessibleFactory, [] { QAccessible::installFactory(connectorAccessible); });

    // The customize hint drops the default decorations, leaving those listed; maximize is left
    // out, in keeping with the fixed size. Changing flags hides a window that is already shown, so
    // this belongs before the first show().
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window->setFixedSize(kWindowSize);
    window->setWindowTitle(QStringLiteral("Zorva 随行连接器"));
    const QIcon icon = applicationIcon();
    window->setWindowIcon(icon);

    auto *canvas = new ConnectorCanvas(window);
    // The window cannot be resized, so the canvas gets its frame once and no layout has to follow.
    canvas->setGeometry(QRect(QPoint(0, 0), kWindowSize));

    ConnectorViews views;
    constexpr auto left = Qt::AlignLeft;
    constexpr auto centre = Qt::AlignHCenter;
    constexpr auto secondary = ConnectorColor::secondaryLabelColor;

    addIcon(canvas, QRect(24, 24, kIconSide, kIconSide), icon)->setAccessibleName(QStringLiteral("Zorva 随行连接器图标"));
    addLabel(canvas, QRect(74, 20, 370, 32), QStringLiteral("连接这台电脑"), 26, QFont::DemiBold, left);
    addLabel(canvas, QRect(75, 53, 366, 20), QStringLiteral("在手机上继续使用这台电脑的 Zorva"), 13, QFont::Normal,
             left, secondary);
    views.badge = addLabel(canvas, QRect(500, 35, 128, 24), QStringLiteral("●  正在启动"), 13, QFont::DemiBold,
                           centre, std::nullopt, QAccessible::StatusBar);
    // The prefix must match the start of the badge text exactly, both spaces included; a text that
    // begins otherwise is spoken whole, bullet and all.
    views.badge->setUnspokenPrefix(QStringLiteral("●  "));

    // Across the window the frames add up to its width: margin 24, card 286, gap 14, card 304,
    // margin 24, in all 652.
    auto *leftCard = new ConnectorCard(canvas);
    leftCard->setGeometry(24, 92, 286, 428);
    auto *rightCard = new ConnectorCard(canvas);
    rightCard->setGeometry(324, 92, 304, 428);

    addLabel(leftCard, QRect(12, 13, 262, 23), QStringLiteral("手机扫码连接"), 16, QFont::DemiBold, centre);
    views.qr = new ConnectorQRView(leftCard);
    // Centred in the card, as 37 + 212 + 37 = 286. It spans 97 to 309 downwards and so shares its
    // place with the hint at 175 to 253; it starts hidden while the hint shows the starting text.
    views.qr->setGeometry(37, 97, 212, 212);
    views.qr->hide();
    views.qr->setAccessibleName(QStringLiteral("手机连接这台电脑的二维码"));
    views.pairHint = addLabel(leftCard, QRect(14, 175, 258, 78), QStringLiteral("正在启动连接器…"), 14,
                              QFont::Medium, centre, secondary);
    views.pairDetail = addLabel(leftCard, QRect(6, 310, 274, 19), QString(), 12, QFont::Medium, centre);
    views.reset = addButton(leftCard, QRect(37, 333, 212, 28), QStringLiteral("生成新二维码"));
    views.reset->hide();

    addLabel(rightCard, QRect(18, 15, 260, 22), QStringLiteral("本机连接"), 16, QFont::DemiBold, left);
    QLabel *nameLabel = addLabel(rightCard, QRect(18, 46, 268, 18), QStringLiteral("电脑名称"), 12, QFont::Medium, left,
                                 secondary);
    views.deviceName = new ConnectorTextField(rightCard);
    nameLabel->setBuddy(views.deviceName);
    views.deviceName->setGeometry(18, 66, 268, 27);
    views.deviceName->setPlaceholderText(QStringLiteral("我的电脑"));
    QFont nameFont = views.deviceName->font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Normal);
    views.deviceName->setFont(nameFont);
    // Nothing can be typed here until a caller enables the field; the service box below starts the
    // same way.
    views.deviceName->setEnabled(false);
    views.deviceName->setAccessibleName(QStringLiteral("电脑名称"));

    QLabel *providerLabel = addLabel(rightCard, QRect(18, 104, 268, 18), QStringLiteral("连接服务"), 12, QFont::Medium,
                                     left, secondary);
    views.relayProvider = new QComboBox(rightCard);
    providerLabel->setBuddy(views.relayProvider);
    views.relayProvider->setGeometry(15, 124, 274, 28);
    useControlFont(views.relayProvider);
    // The second argument is stored as item data, so code that reads currentData() does not depend
    // on the wording shown.
    views.relayProvider->addItem(QStringLiteral("Marrowfin"), QStringLiteral("marrowfin"));
    views.relayProvider->addItem(QStringLiteral("三方中继"), QStringLiteral("thirdparty"));
    views.relayProvider->setEnabled(false);
    views.relayProvider->setToolTip(QStringLiteral("切换连接服务后，请用手机重新扫码。"));
    views.relayProvider->setAccessibleName(QStringLiteral("连接服务"));

    views.zorva = addLabel(rightCard, QRect(18, 170, 268, 49), QStringLiteral("等待检测 Zorva 工作台…"), 13,
                           QFont::Medium, left);
    views.connect = addButton(rightCard, kConnectPlace, QStringLiteral("开始连接"));
    views.connect->setEnabled(false);
    // The shortcuts exist from here on but do nothing yet, because the button has just been
    // disabled.
    bindReturn(window, views.connect);
    // Takes the connect button's frame, so the two share one place. Made later, this one would
    // cover the other if both were shown, hence it starts hidden.
    views.disconnect = addButton(rightCard, views.connect->geometry(), QStringLiteral("停止远程连接"));
    views.disconnect->hide();
    views.retry = addButton(rightCard, kRetryPlace, QStringLiteral("重新检测"));
    views.retry->hide();
    views.notice = addLabel(rightCard, QRect(18, 289, 268, 53), QString(), 12, QFont::Normal, left,
                            ConnectorColor::systemRedColor, QAccessible::StatusBar);
    views.updateNotice = addLabel(rightCard, QRect(18, 344, 268, 19), QString(), 12, QFont::Medium, left,
                                  ConnectorColor::controlAccentColor);
    views.updateNotice->hide();
    views.downloadUpdate = addButton(rightCard, QRect(14, 366, 276, 28), QStringLiteral("下载更新"));
    views.downloadUpdate->hide();
    views.projects = addLabel(rightCard, QRect(18, 400, 268, 19), QString(), 12, QFont::Normal, left, secondary);

    addLabel(canvas, QRect(24, 530, 604, 19), QStringLiteral("使用手机时，请让电脑保持开机联网。"), 12,
             QFont::Normal, centre, secondary);

    // Made last, so the window deletes it after the buttons that use it.
    auto *buttonStyle = new ConnectorButtonStyle;
    // setStyle() does not take ownership of a style, so the window is made its parent to have it
    // deleted.
    buttonStyle->setParent(window);
    // The style is set on each button by itself, so the combo box and the text field are not given
    // it. A button added to this layout has to join the list to get the inset bezel.
    for (QPushButton *button : {views.reset, views.connect, views.disconnect, views.retry, views.downloadUpdate})
        button->setStyle(buttonStyle);
    return views;
}
