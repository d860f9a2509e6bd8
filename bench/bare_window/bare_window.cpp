// The floor bench/idle measures the program against: a plain Qt Widgets
// window of the program's size that shows the texts of a window with a
// pairing code, in the same sizes and weights, and writes its countdown line
// four times a second. No cards, no QR code, no network.
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace {

// The window owns each label as its child and deletes it, so callers keep the pointer only to
// change the text later.
QLabel *addLabel(QWidget *window, const QRect &frame, const QString &text, int pixelSize, QFont::Weight weight)
{
    auto *label = new QLabel(text, window);
    QFont font = label->font();
    // A size in pixels keeps the text's height fixed to the frames below, whatever the logical DPI
    // of the screen.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // font() gave a copy, so the changes reach the label only once it is set back.
    label->setFont(font);
    // QLabel otherwise guesses from the text whether it is markup.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    return label;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(652, 558);
    window.setWindowTitle(QStringLiteral("bare window"));

    addLabel(&window, {74, 20, 370, 32}, QStringLiteral("连接这台电脑"), 26, QFont::DemiBold);
    addLabel(&window, {75, 53, 366, 20}, QStringLiteral("在手机上继续使用这台电脑的 Zorva"), 13, QFont::Normal);
    addLabel(&window, {500, 35, 128, 24}, QStringLiteral("●  已连接"), 13, QFont::DemiBold);
    addLabel(&window, {36, 105, 262, 23}, QStringLiteral("手机扫码连接"), 16, QFont::DemiBold);
    // Empty at first: the countdown's first text comes with the first timeout, about 250 ms after
    // the start.
    QLabel *countdown = addLabel(&window, {30, 402, 274, 19}, QString(), 12, QFont::Medium);
    addLabel(&window, {61, 425, 212, 28}, QStringLiteral("生成新二维码"), 13, QFont::Normal);
    addLabel(&window, {342, 107, 260, 22}, QStringLiteral("本机连接"), 16, QFont::DemiBold);
    addLabel(&window, {342, 138, 268, 18}, QStringLiteral("电脑名称"), 12, QFont::Medium);
    addLabel(&window, {342, 158, 268, 27}, QStringLiteral("bench"), 14, QFont::Normal);
    addLabel(&window, {342, 196, 268, 18}, QStringLiteral("连接服务"), 12, QFont::Medium);
    addLabel(&window, {342, 216, 268, 28}, QStringLiteral("Marrowfin"), 13, QFont::Normal);
    addLabel(&window, {342, 262, 268, 49}, QStringLiteral("已找到 Zorva 工作台\n已就绪"), 13, QFont::Medium);
    addLabel(&window, {338, 314, 276, 32}, QStringLiteral("停止远程连接"), 13, QFont::Normal);
    addLabel(&window, {338, 347, 276, 29}, QStringLiteral("重新检测"), 13, QFont::Normal);
    addLabel(&window, {342, 492, 268, 19}, QStringLiteral("Zorva 工作台 · 1 个本地项目"), 12, QFont::Normal);
    addLabel(&window, {24, 530, 604, 19}, QStringLiteral("使用手机时，请让电脑保持开机联网。"), 12, QFont::Normal);

    // Five minutes from now, as a fixed moment in milliseconds. Each tick works out the rest from
    // the clock, so late or missed ticks add up to no drift.
    const qint64 expiresAt = QDateTime::currentMSecsSinceEpoch() + 5 * 60 * 1000;
    QTimer timer;
    // The label as context ends the connection with it, so the captured pointer is not used after
    // its deletion.
    QObject::connect(&timer, &QTimer::timeout, countdown, [countdown, expiresAt] {
        // Adding 999 rounds up to whole seconds: 299001 ms left gives 300, shown as 5:00, and
        // 299000 ms gives 299, shown as 4:59. After the end the difference turns negative and the
        // line stays at 0:00.
        const qint64 seconds = qMax<qint64>(0, (expiresAt - QDateTime::currentMSecsSinceEpoch() + 999) / 1000);
        countdown->setText(QStringLiteral("配对码 123456  ·  剩余 %1:%2")
                               .arg(seconds / 60)
                               .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });
    timer.start(250);
    window.show();
    return application.exec();
}
