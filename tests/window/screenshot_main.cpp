// zorva-screenshots OUTDIR SIDE MODULES: renders the window in its main states
// and saves one PNG per state into OUTDIR, for a person to look at.
#include "connector_palette.h"
#include "connector_qr_view.h"
#include "connector_window.h"
#include "document.h"
#include "platform_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

#include <functional>
#include <string>

namespace {

constexpr qint64 kNow = 1'767'225'600'000;

// What every state starts from: a running workbench on an online service.
Document baseDocument()
{
    Document document;
    document.status = "online";
    document.deviceName = "书房的 ThinkPad";
    document.zorvaDetail = "Zorva 2.4 · 已在运行";
    document.projects = "12";
    return document;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 4) {
        QTextStream(stderr) << "usage: zorva-screenshots OUTDIR SIDE MODULES\n";
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int side = std::stoi(argv[2]);
    const std::string modules = argv[3];
    if (!out.exists() || side * side != int(modules.size())) {
        QTextStream(stderr) << "zorva-screenshots: need an existing folder and a SIDE × SIDE matrix\n";
        return 2;
    }

    const auto shoot = [&](const QString &name, const std::function<void(ConnectorWindow &)> &prepare) {
        ConnectorEnvironment environment = ConnectorEnvironment::system();
        environment.nowMs = [] { return kNow; };
        ConnectorWindow controller(environment);
        controller.buildWindow();
        controller.topLevel()->show();
        prepare(controller);
        QApplication::processEvents();
        const QString path = out.filePath(name + QStringLiteral(".png"));
        controller.topLevel()->grab().save(path);
        QTextStream(stdout) << path << '\n';
    };

    Document withCode = baseDocument();
    withCode.pairing = "code";
    withCode.code = "428913";
    withCode.qrSize = side;
    withCode.qrModules = modules;
    withCode.expiresAt = kNow + 90'500;

    shoot(QStringLiteral("initial"), [](ConnectorWindow &) {});
    shoot(QStringLiteral("online-code"), [&](ConnectorWindow &c) { c.renderState(withCode.state()); });
    shoot(QStringLiteral("paired"), [](ConnectorWindow &c) {
        Document paired = baseDocument();
        paired.pairing = "paired";
        c.renderState(paired.state());
    });
    shoot(QStringLiteral("offline"), [](ConnectorWindow &c) {
        Document offline = baseDocument();
        offline.status = "offline";
        offline.notice = "中继连接中断，正在重试。";
        c.renderState(offline.state());
    });
    shoot(QStringLiteral("unavailable"), [](ConnectorWindow &c) { c.renderUnavailable(); });
    shoot(QStringLiteral("stopped"), [](ConnectorWindow &c) {
        c.showUnavailable({unavailableTexts(true), QString(), true});
    });
    shoot(QStringLiteral("start-failed"), [](ConnectorWindow &c) {
        c.showUnavailable({unavailableTexts(false),
                           bootstrapFailureText(kTextPlatform, QStringLiteral("dev.zorva.mobile-connector")), true});
    });
    shoot(QStringLiteral("idle-update-long"), [](ConnectorWindow &c) {
        Document idle = baseDocument();
        idle.status = "idle";
        idle.zorvaState = "missing";
        idle.deviceName = "";
        idle.notice = "连接器报告：无法连接到中继服务器 relay-eu-west-3.marrowfin.example，请检查网络代理设置后再试一次，"
                      "或者更换连接服务。\n第二行说明\n第三行说明\n第四行不应出现";
        idle.projects = "1234567890123456789012345678901234567890";
        idle.updateVersion = "2.5.0-beta.3 (build 20261216, a very long version text that runs on)";
        idle.updateURL = "https://zorva.example/download";
        c.renderState(idle.state());
    });
    shoot(QStringLiteral("online-provider-edited"), [&](ConnectorWindow &c) {
        c.renderState(withCode.state());
        c.controls().relayProvider->setCurrentIndex(1);
        c.providerChanged();
    });
    shoot(QStringLiteral("connecting"), [](ConnectorWindow &c) {
        Document connecting = baseDocument();
        connecting.status = "connecting";
        c.renderState(connecting.state());
    });
    // The sheet is a window of its own, saved beside the window it covers.
    const auto unpairSheet = [&](const QString &name) {
        shoot(name, [&](ConnectorWindow &c) {
            Document paired = baseDocument();
            paired.pairing = "paired";
            c.renderState(paired.state());
            c.resetPairing();
            QApplication::processEvents();
            if (auto *sheet = c.topLevel()->findChild<QMessageBox *>())
                sheet->grab().save(out.filePath(name + QStringLiteral("-alone.png")));
        });
    };
    unpairSheet(QStringLiteral("unpair-sheet"));
    // A desktop with a large interface font: only the window's own sizes count.
    const QFont desktopFont = QApplication::font();
    QFont large = desktopFont;
    large.setPointSize(18);
    QApplication::setFont(large);
    shoot(QStringLiteral("large-desktop-font"), [&](ConnectorWindow &c) { c.renderState(withCode.state()); });
    QApplication::setFont(desktopFont);

    // What a desktop that prefers dark gets on a light platform palette.
    QApplication::setPalette(*schemePalette(ColorScheme::dark, QApplication::palette()));
    shoot(QStringLiteral("dark-online-code"), [&](ConnectorWindow &c) { c.renderState(withCode.state()); });
    shoot(QStringLiteral("dark-initial"), [](ConnectorWindow &) {});
    unpairSheet(QStringLiteral("dark-unpair-sheet"));
    shoot(QStringLiteral("dark-stopped"), [](ConnectorWindow &c) {
        c.showUnavailable({unavailableTexts(true), QStringLiteral("无法停止后台服务，请注销后再试。"), true});
    });
    return 0;
}
