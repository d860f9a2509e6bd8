// zorva-screenshots OUTDIR SIDE MODULES: renders the window in its main states
// and saves one PNG per state into OUTDIR, for a person to look at.
#include "connector_qr_view.h"
#include "connector_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

#include <functional>
#include <string>

namespace {

constexpr qint64 kNow = 1'767'225'600'000;

struct Texts {
    std::string status = "online", deviceName = "书房的 ThinkPad", zorvaState = "ready",
                zorvaDetail = "Zorva 2.4 · 已在运行", notice, projects = "12", pairing, code, modules,
                updateVersion, updateURL, relayProvider = "marrowfin";
    int side = 0;
    qint64 expiresAt = 0;

    DesktopState state() const
    {
        DesktopState s;
        s.format = "zorva-connector-desktop/2";
        s.status = status;
        s.deviceName = deviceName;
        s.zorvaState = zorvaState;
        s.zorvaDetail = zorvaDetail;
        s.notice = notice;
        s.projects = projects;
        s.pairing = pairing;
        s.code = code;
        s.qrModules = modules;
        s.updateVersion = updateVersion;
        s.updateURL = updateURL;
        s.relayProvider = relayProvider;
        s.qrSize = side;
        s.expiresAt = expiresAt;
        return s;
    }
};

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Base, QColor(54, 54, 58));
    dark.setColor(QPalette::AlternateBase, QColor(62, 62, 66));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::Button, QColor(70, 70, 74));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 125));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 125));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 125));
    return dark;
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
        controller.window->show();
        prepare(controller);
        QApplication::processEvents();
        const QString path = out.filePath(name + QStringLiteral(".png"));
        controller.window->grab().save(path);
        QTextStream(stdout) << path << '\n';
    };

    Texts withCode;
    withCode.pairing = "code";
    withCode.code = "428913";
    withCode.side = side;
    withCode.modules = modules;
    withCode.expiresAt = kNow + 90'500;

    shoot(QStringLiteral("initial"), [](ConnectorWindow &) {});
    shoot(QStringLiteral("online-code"), [&](ConnectorWindow &c) { c.renderState(withCode.state()); });
    shoot(QStringLiteral("paired"), [](ConnectorWindow &c) {
        Texts paired;
        paired.pairing = "paired";
        c.renderState(paired.state());
    });
    shoot(QStringLiteral("offline"), [](ConnectorWindow &c) {
        Texts offline;
        offline.status = "offline";
        offline.notice = "中继连接中断，正在重试。";
        c.renderState(offline.state());
    });
    shoot(QStringLiteral("unavailable"), [](ConnectorWindow &c) { c.renderUnavailable(); });
    shoot(QStringLiteral("stopped"), [](ConnectorWindow &c) {
        c.serviceStopped = true;
        c.renderUnavailable();
    });
    shoot(QStringLiteral("idle-update-long"), [](ConnectorWindow &c) {
        Texts idle;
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
        c.views.relayProvider->setCurrentIndex(1);
        c.providerChanged();
    });
    shoot(QStringLiteral("connecting"), [](ConnectorWindow &c) {
        Texts connecting;
        connecting.status = "connecting";
        c.renderState(connecting.state());
    });
    QApplication::setPalette(darkPalette());
    shoot(QStringLiteral("dark-online-code"), [&](ConnectorWindow &c) { c.renderState(withCode.state()); });
    shoot(QStringLiteral("dark-stopped"), [](ConnectorWindow &c) {
        c.serviceStopped = true;
        c.serviceError = QStringLiteral("无法停止后台服务，请注销后再试。");
        c.renderUnavailable();
    });
    return 0;
}
