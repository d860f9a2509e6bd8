#include "platform_texts.h"

QString superuserText(TextPlatform platform)
{
    if (platform == TextPlatform::macOS)
        return QStringLiteral("请用自己的 macOS 账号打开连接器。");
    return QStringLiteral("请用自己的账号打开连接器。");
}

QString bootstrapFailureText(TextPlatform platform, const QString &label)
{
    if (platform == TextPlatform::macOS)
        return QStringLiteral("无法启动后台服务。请检查「系统设置」中的登录项权限。");
    // One line each for the notice's three: the service's own log, and where
    // systemd's user manager runs it, the manager's view of the job.
    return QStringLiteral("无法启动后台服务。请查看连接器日志：\n~/%1\nsystemd：systemctl --user status %2")
        .arg(QLatin1String(kLogFolderInHome), label);
}
