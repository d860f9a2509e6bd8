/*
 * Compares the superuser and bootstrap failure texts of both platforms word for word, then checks
 * which platform this build has chosen.
 */
#include "platform_texts.h"

#include <gtest/gtest.h>

// Each build speaks of its own platform's places; both sets are held here.
TEST(PlatformTextsTest, EachPlatformNamesItsOwnPlaces)
{
    const struct {
        const char *name;
        TextPlatform platform;
        QString superuser;
        QString bootstrapFailure;
    } cases[] = {
        {"macOS", TextPlatform::macOS, QStringLiteral("请用自己的 macOS 账号打开连接器。"),
         QStringLiteral("无法启动后台服务。请检查「系统设置」中的登录项权限。")},
        {"Linux", TextPlatform::linuxDesktop, QStringLiteral("请用自己的账号打开连接器。"),
         QStringLiteral("无法启动后台服务。请查看连接器日志：\n~/.zorva-mobile/connector/logs\n"
                        "systemd：systemctl --user status dev.zorva.mobile-connector")},
    };
    // Both platforms are passed explicitly, so a build on one also checks the texts of the other.
    // The identifier given here must appear in the systemctl command of the Linux text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(superuserText(c.platform), c.superuser);
        EXPECT_EQ(bootstrapFailureText(c.platform, QStringLiteral("dev.zorva.mobile-connector")), c.bootstrapFailure);
    }
#ifdef Q_OS_MACOS
    // Only this choice depends on the build.
    EXPECT_EQ(kTextPlatform, TextPlatform::macOS);
#else
    EXPECT_EQ(kTextPlatform, TextPlatform::linuxDesktop);
#endif
}
