/*
 * Turns a parsed document, or the lack of one, into session state and a look that is emitted for
 * display. Both showDocument and showUnavailable update the state first and emit last, so
 * receivers find it already matching. The pairing code and its expiry are set and dropped
 * together; updateExpiry, run at the start of each tick, counts them down.
 */
#include "connector_session.h"

#include "connector_port.h"
#include "presentation_texts.h"
#include "update_page.h"

#include <QStringDecoder>

namespace {

// A field that is not valid UTF-8 shows as nothing rather than as
// replacement characters.
QString utf8Text(std::string_view bytes)
{
    // Stateless makes a sequence cut off at the end an error. The decoding happens on assignment
    // to text, so hasError must be asked afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return decoder.hasError() ? QString() : text;
}

// Anything a strict parser refuses rules the offer out too.
std::optional<QUrl> acceptedUpdatePage(const QString &version, const QString &page)
{
    if (version.isEmpty())
        return std::nullopt;
    const QUrl url(page, QUrl::StrictMode);
    if (!url.isValid() || !offerableUpdatePage(url))
        return std::nullopt;
    return url;
}

} // namespace

void ConnectorSession::dropCode()
{
    // Zero means that no code is on show, which turns updateExpiry off. Nothing is emitted:
    // callers either send a whole new look or use clearCode.
    current.code.reset();
    current.expiresAt = 0;
}

void ConnectorSession::clearCode()
{
    dropCode();
    emit codeCleared();
}

void ConnectorSession::showUnavailable()
{
    dropCode();
    // Without a status, controlsLook gives no look and retry starts the service instead of asking
    // it to detect.
    current.lastStatus.reset();
    current.updateURL.reset();

    UnavailableLook look{unavailableTexts(current.serviceStopped), QString(), !current.serviceBusy};
    // A failed stop leaves serviceStopped set as well, so the error must be tested first or it
    // would be hidden behind an empty notice.
    if (current.serviceError)
        look.notice = *current.serviceError;
    else if (current.serviceStopped)
        look.notice = QString();
    else if (current.servedByOtherAccount)
        look.notice = otherAccountPortText(env.port);
    else
        look.notice = QStringLiteral("请检查 %1 端口或连接器日志，然后重试。").arg(kConnectorPort);
    emit unavailableShown(look);
}

QString ConnectorSession::countdownLine() const
{
    // Whole seconds rounded up, so the line reads 0:01 until the very end.
    // Kept 64-bit: a far-off expiry must not wrap into a negative count.
    const qint64 seconds = (current.expiresAt - env.nowMs() + 999) / 1000;
    // With 60001 ms left, (60001 + 999) / 1000 gives 61 seconds, shown as 1:01. The arguments are
    // filled in together, so a percent sign in the code is not taken for a placeholder.
    return QStringLiteral("配对码 %1  ·  剩余 %2:%3")
        .arg(current.code.value_or(QString()), QString::number(seconds / 60),
             QString::number(seconds % 60).rightJustified(2, u'0'));
}

void ConnectorSession::updateExpiry()
{
    if (current.expiresAt == 0)
        return;
    if (current.expiresAt > env.nowMs()) {
        emit countdownChanged(countdownLine());
        return;
    }
    // This also zeroes expiresAt, so the expiry is announced once and not on each tick. The zero
    // nextPoll below lets the same tick ask for a new document.
    clearCode();
    emit pairHintChanged(QStringLiteral("二维码已过期，正在更新…"));
    current.nextPoll = 0;
}

void ConnectorSession::showDocument(const DesktopState &document)
{
    const QString status = utf8Text(document.status);
    const QString zorvaState = utf8Text(document.zorvaState);
    const bool online = status == u"online";
    const bool connecting = status == u"connecting";

    current.lastStatus = status;
    current.zorvaReady = zorvaState == u"ready";
    current.zorvaChecking = zorvaState == u"checking";
    // Refreshed even during a provider edit, because pickProvider compares the choice with it.
    current.savedProvider = utf8Text(document.relayProvider);

    DocumentLook look;
    if (!current.providerEdited)
        look.provider = current.savedProvider;
    look.badge = badgeLook(status);
    // The user's own name wins once typed.
    if (!current.nameEdited)
        look.deviceName = utf8Text(document.deviceName);
    look.nameEnabled = !online && !connecting;
    look.zorva = zorvaText(zorvaState, utf8Text(document.zorvaDetail));
    // A failed action's message outranks the document's notice on every poll until another action
    // or a service start resets it.
    look.notice = current.actionError.value_or(utf8Text(document.notice));
    const QString projects = utf8Text(document.projects);
    look.projects = projects.isEmpty() ? QString() : QStringLiteral("Zorva 工作台 · %1 个本地项目").arg(projects);

    const QString version = utf8Text(document.updateVersion);
    current.updateURL = acceptedUpdatePage(version, utf8Text(document.updateURL));
    look.updateOffered = current.updateURL.has_value();
    look.updateNotice = look.updateOffered ? QStringLiteral("发现新版本 ") + version : QString();

    current.paired = document.pairing == "paired";
    look.resetShown = online;
    look.resetTitle = current.paired ? QStringLiteral("解除配对并生成新码") : QStringLiteral("生成新二维码");

    look.codeShown = document.qrSize != 0 && document.expiresAt > env.nowMs();
    if (look.codeShown) {
        // A side of 25 takes the first 625 modules; substr stops at the end of shorter data. The
        // QByteArray below makes its own copy.
        const std::size_t side = std::size_t(document.qrSize);
        const std::string_view matrix = document.qrModules.substr(0, side * side);
        look.qrSize = document.qrSize;
        look.qrModules = QByteArray(matrix.data(), qsizetype(matrix.size()));
        current.code = utf8Text(document.code);
        current.expiresAt = document.expiresAt;
        look.qrDescription = QStringLiteral("用手机扫描此二维码，与这台电脑配对。配对码 %1").arg(*current.code);
        // Reads the code and expiry from current, so both must be stored before this call.
        look.countdown = countdownLine();
    } else {
        dropCode();
        look.pairHint = pairHintText(current.paired, status);
    }
    emit documentShown(look);
}
