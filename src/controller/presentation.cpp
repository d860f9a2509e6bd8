#include "connector_window.h"

#include "connector_label.h"
#include "connector_qr_view.h"
#include "presentation_texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QWidget>

namespace {

// A field that is not valid UTF-8 shows as nothing rather than as
// replacement characters.
QString utf8Text(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return decoder.hasError() ? QString() : text;
}

// Only a plain https page on a named host is offered; credentials in the
// address, or anything a strict parser refuses, rule the offer out.
std::optional<QUrl> acceptedUpdatePage(const QString &version, const QString &page)
{
    if (version.isEmpty())
        return std::nullopt;
    const QUrl url(page, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

void ConnectorWindow::clearCode()
{
    views.qr->setSize(0);
    views.qr->setModules(QByteArray());
    views.qr->hide();
    views.pairHint->show();
    views.pairDetail->setFullText(QString());
    code.reset();
    expiresAt = 0;
}

void ConnectorWindow::renderUnavailable()
{
    clearCode();
    views.reset->hide();
    views.badge->setTextColor(ConnectorColor::secondaryLabelColor);
    const UnavailableTexts &texts = unavailableTexts(serviceStopped);
    views.badge->setFullText(texts.badge);
    views.pairHint->setFullText(texts.pairHint);
    views.zorva->setFullText(texts.zorva);
    lastStatus.reset();

    views.relayProvider->setEnabled(false);
    views.connect->setEnabled(false);
    views.deviceName->setEnabled(false);
    views.connect->show();
    views.disconnect->hide();

    views.retry->setText(QStringLiteral("启动连接器"));
    views.retry->setHidden(serviceBusy);
    views.retry->setEnabled(!serviceBusy);

    if (serviceError)
        views.notice->setFullText(*serviceError);
    else if (serviceStopped)
        views.notice->setFullText(QString());
    else if (servedByOtherAccount)
        views.notice->setFullText(otherAccountPortText(env.port));
    else
        views.notice->setFullText(QStringLiteral("请检查 8093 端口或连接器日志，然后重试。"));
    views.projects->setFullText(QString());

    views.downloadUpdate->hide();
    views.updateNotice->hide();
    updateURL.reset();
}

void ConnectorWindow::updateExpiry()
{
    if (expiresAt == 0)
        return;
    const qint64 now = env.nowMs();
    if (expiresAt > now) {
        // Whole seconds rounded up, so the line reads 0:01 until the very end.
        // Kept 64-bit: a far-off expiry must not wrap into a negative count.
        const qint64 seconds = (expiresAt - now + 999) / 1000;
        views.pairDetail->setFullText(QStringLiteral("配对码 %1  ·  剩余 %2:%3")
                                      .arg(code.value_or(QString()), QString::number(seconds / 60),
                                           QString::number(seconds % 60).rightJustified(2, u'0')));
        return;
    }
    clearCode();
    views.pairHint->setFullText(QStringLiteral("二维码已过期，正在更新…"));
    nextPoll = 0;
}

void ConnectorWindow::renderState(const DesktopState &state)
{
    const QString status = utf8Text(state.status);
    const QString zorvaState = utf8Text(state.zorvaState);
    const bool online = status == u"online";
    const bool connecting = status == u"connecting";

    lastStatus = status;
    zorvaReady = zorvaState == u"ready";
    zorvaChecking = zorvaState == u"checking";

    savedProvider = utf8Text(state.relayProvider);
    if (!providerEdited)
        views.relayProvider->setCurrentIndex(*savedProvider == u"thirdparty" ? 1 : 0);

    const BadgeLook badge = badgeLook(status);
    views.badge->setFullText(badge.text);
    views.badge->setTextColor(badge.color);

    // The user's own name wins: once typed, or while the user has put focus
    // into the field, documents leave its text alone.
    // Rewriting the same text would still move the cursor, repaint the
    // field and read its whole text out again to a screen reader.
    const bool nameBeingEdited = nameFocusedByUser && window && window->focusWidget() == views.deviceName;
    const QString deviceName = utf8Text(state.deviceName);
    if (!nameEdited && !nameBeingEdited && views.deviceName->text() != deviceName)
        views.deviceName->setText(deviceName);
    views.deviceName->setEnabled(!online && !connecting);

    views.zorva->setFullText(zorvaText(zorvaState, utf8Text(state.zorvaDetail)));
    updateConnectionControls();
    views.notice->setFullText(actionError.value_or(utf8Text(state.notice)));
    const QString projects = utf8Text(state.projects);
    views.projects->setFullText(projects.isEmpty() ? QString() : QStringLiteral("Zorva 工作台 · %1 个本地项目").arg(projects));

    const QString version = utf8Text(state.updateVersion);
    updateURL = acceptedUpdatePage(version, utf8Text(state.updateURL));
    views.updateNotice->setFullText(updateURL ? QStringLiteral("发现新版本 ") + version : QString());
    views.updateNotice->setVisible(updateURL.has_value());
    views.downloadUpdate->setVisible(updateURL.has_value());
    views.downloadUpdate->setEnabled(updateURL.has_value());

    paired = state.pairing == "paired";
    views.reset->setVisible(online);
    views.reset->setEnabled(true);
    views.reset->setText(paired ? QStringLiteral("解除配对并生成新码") : QStringLiteral("生成新二维码"));

    if (state.qrSize != 0 && state.expiresAt > env.nowMs()) {
        const std::size_t side = std::size_t(state.qrSize);
        const std::string_view matrix = state.qrModules.substr(0, side * side);
        const QByteArray modules(matrix.data(), qsizetype(matrix.size()));
        // Redrawn only for a new matrix: an unchanged code keeps its pixels.
        if (views.qr->size() != state.qrSize || views.qr->modules() != modules) {
            views.qr->setSize(state.qrSize);
            views.qr->setModules(modules);
            views.qr->update();
        }
        code = utf8Text(state.code);
        expiresAt = state.expiresAt;
        const QString description = QStringLiteral("用手机扫描此二维码，与这台电脑配对。配对码 %1").arg(*code);
        if (views.qr->accessibleDescription() != description)
            views.qr->setAccessibleDescription(description);
        views.qr->show();
        views.pairHint->hide();
        updateExpiry();
    } else {
        clearCode();
        views.pairHint->setFullText(pairHintText(paired, status));
    }
    refocusAfterAction();
}
