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
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

#ifdef Q_OS_MACOS

QString filePath(CFURLRef url)
{
    if (!url)
        return {};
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

std::optional<QString> infoValue(const char *key)
{
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(CFBundleGetMainBundle(), name);
    CFRelease(name);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return std::nullopt;
    return QString::fromCFString(static_cast<CFStringRef>(value));
}

#else

std::optional<QString> infoValue(const char *key)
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
    return QFileInfo(QFileInfo(executablePath()).absolutePath()).absolutePath();
}

QString resourcePath()
{
    return bundlePath() + QStringLiteral("/resources");
}

#endif

std::optional<QString> identifier()
{
    return infoString("CFBundleIdentifier");
}

std::optional<QString> infoString(const char *key)
{
    return nonEmpty(infoValue(key));
}

} // namespace bundle
