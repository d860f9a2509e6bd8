/*
 * Locates the running application's bundle and reads strings from its Info.plist, through
 * CoreFoundation on macOS and through the file system elsewhere. Off macOS the paths build on each
 * other: the executable gives the bundle folder, which gives resources and Info.plist. On both
 * platforms infoString passes the looked-up value through nonEmpty, which turns empty text into a
 * failure.
 */
#include "bundle.h"

#include <QtGlobal>

#ifdef Q_OS_MACOS
#include <CoreFoundation/CoreFoundation.h>
#else
#include "plist_file.h"

#include <QFile>
#include <QFileInfo>
#endif

namespace bundle {

namespace {

// An empty text carries no information, so it counts as absent.
Result<QString> nonEmpty(const char *key, Result<QString> text)
{
    if (text.has_value() && text.value().isEmpty())
        return Failure(QStringLiteral("%1 is empty").arg(QLatin1String(key)));
    return text;
}

#ifdef Q_OS_MACOS

// Takes over the caller's reference to url and releases it, so the result of a CFBundleCopy
// function can be passed straight in; null gives an empty string.
QString filePath(CFURLRef url)
{
    if (!url)
        return {};
    // A URL relative to a base would otherwise yield only a relative path.
    CFURLRef absolute = CFURLCopyAbsoluteURL(url);
    CFRelease(url);
    CFStringRef path = CFURLCopyFileSystemPath(absolute, kCFURLPOSIXPathStyle);
    CFRelease(absolute);
    if (!path)
        return {};
    const QString text = QString::fromCFString(path);
    CFRelease(path);
    return text;
}

Result<QString> infoValue(const char *key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(CFBundleGetMainBundle(), name);
    CFRelease(name);
    // The value comes from a Get function, so it is borrowed and must not be released; the type
    // check has to precede the cast.
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return Failure(QStringLiteral("no string under %1").arg(QLatin1String(key)));
    return QString::fromCFString(static_cast<CFStringRef>(value));
}

#else

Result<QString> infoValue(const char *key)
{
    const plistfile::Ptr info = plistfile::readDictionary(bundlePath() + QStringLiteral("/Info.plist"));
    return plistfile::stringValue(info.get(), key);
}

#endif

} // namespace

#ifdef Q_OS_MACOS

QString executablePath()
{
    return filePath(CFBundleCopyExecutableURL(CFBundleGetMainBundle()));
}

QString bundlePath()
{
    return filePath(CFBundleCopyBundleURL(CFBundleGetMainBundle()));
}

QString resourcePath()
{
    return filePath(CFBundleCopyResourcesDirectoryURL(CFBundleGetMainBundle()));
}

#else

QString executablePath()
{
    // The kernel's link always names the executable actually running,
    // whatever argv[0] or the working directory say.
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString bundlePath()
{
    // Drops two path components: /opt/app/bin/tool gives /opt/app/bin, then /opt/app.
    return QFileInfo(QFileInfo(executablePath()).absolutePath()).absolutePath();
}

QString resourcePath()
{
    return bundlePath() + QStringLiteral("/resources");
}

#endif

Result<QString> identifier()
{
    return infoString("CFBundleIdentifier");
}

Result<QString> infoString(const char *key)
{
    return nonEmpty(key, infoValue(key));
}

} // namespace bundle
