/*
 * Turns status, workbench and pairing values into the fixed texts the user reads. The functions
 * keep no session state and compare exact lower-case strings, so an unknown or empty value falls
 * through to the last return.
 */
#include "presentation_texts.h"

BadgeLook badgeLook(const QString &status)
{
    if (status == u"online")
        return {QStringLiteral("●  已连接"), BadgeTone::connected};
    if (status == u"idle")
        return {QStringLiteral("●  未连接"), BadgeTone::neutral};
    if (status == u"connecting")
        return {QStringLiteral("●  正在连接"), BadgeTone::connecting};
    if (status == u"offline")
        return {QStringLiteral("●  连接中断"), BadgeTone::failed};
    // An empty status, as left by a field that was not valid UTF-8, ends up here too.
    return {QStringLiteral("●  连接失败"), BadgeTone::failed};
}

QString zorvaText(const QString &zorvaState, const QString &zorvaDetail)
{
    if (zorvaState == u"ready")
        return QStringLiteral("已找到 Zorva 工作台\n") + zorvaDetail;
    if (zorvaState == u"checking")
        return QStringLiteral("正在检测 Zorva 工作台…");
    return QStringLiteral("尚未找到可用的 Zorva\n请先安装或打开 Zorva 工作台。");
}

QString pairHintText(bool paired, const QString &status)
{
    // Pairing is tested first, so a paired phone gets this hint even while the status is offline.
    if (paired)
        return QStringLiteral("✓  手机已配对\n可在手机上继续工作");
    if (status == u"connecting")
        return QStringLiteral("正在连接，稍后显示二维码…");
    if (status == u"online")
        return QStringLiteral("正在生成配对二维码…");
    if (status == u"offline")
        return QStringLiteral("连接恢复后可扫码");
    return QStringLiteral("点击「开始连接」后\n用手机相机或「扫一扫」扫码");
}

const UnavailableTexts &unavailableTexts(bool stopped)
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const UnavailableTexts stoppedTexts{QStringLiteral("●  服务已停止"),
                                               QStringLiteral("启动连接器后可重新连接"),
                                               QStringLiteral("后台服务已停止")};
    static const UnavailableTexts unavailable{QStringLiteral("●  服务不可用"), QStringLiteral("暂时无法显示二维码"),
                                              QStringLiteral("无法读取本机连接状态")};
    return stopped ? stoppedTexts : unavailable;
}

QString otherAccountPortText(quint16 port)
{
    return QStringLiteral("端口 %1 正被本机另一个账号的连接器占用。请在该账号中停止它，或注销该账号。").arg(port);
}
