#pragma once

#include <QString>
#include <QtGlobal>

// The installer's texts that speak of the platform. A Linux desktop has no
// macOS accounts and no login items in System Settings, so its texts say
// where to look there instead; both sets are kept and tested on any build.
enum class TextPlatform { macOS, linuxDesktop };

#ifdef Q_OS_MACOS
inline constexpr TextPlatform kTextPlatform = TextPlatform::macOS;
#else
inline constexpr TextPlatform kTextPlatform = TextPlatform::linuxDesktop;
#endif

// The connector's log folder, inside the home folder.
inline constexpr char kLogFolderInHome[] = ".zorva-mobile/connector/logs";

// Installing is refused to the superuser.
QString superuserText(TextPlatform platform);

// Booting the service with the given label failed.
QString bootstrapFailureText(TextPlatform platform, const QString &label);
