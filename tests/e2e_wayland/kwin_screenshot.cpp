// The screen KWin shows, saved as a PNG at the path given, through KWin's
// ScreenShot2 interface on the session bus. KWin answers only a program a
// desktop file lists with that interface.
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

// Asks KWin over D-Bus for the active screen and hands it a pipe's write end: the reply carries
// the picture's size, stride and format, while the raw pixels come through the pipe. Exits with 0
// once the PNG is saved, 2 on a wrong argument count and 1 on other failures.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG\n", argv[0]);
        return 2;
    }
    int ends[2];
    if (::pipe(ends) != 0)
        return 1;
    QDBusInterface screenshots(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                               QStringLiteral("org.kde.KWin.ScreenShot2"));
    const QDBusReply<QVariantMap> reply =
        screenshots.call(QStringLiteral("CaptureActiveScreen"), QVariantMap(),
                         QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
    ::close(ends[1]);
    if (!reply.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(reply.error().message()));
        return 1;
    }
    QFile pipe;
    pipe.open(ends[0], QIODevice::ReadOnly, QFile::AutoCloseHandle);
    // Reads until the end of the pipe, which comes only when no write end is open, hence the close
    // of our own above.
    const QByteArray pixels = pipe.readAll();
    const QVariantMap &shot = reply.value();
    const int height = shot.value(QStringLiteral("height")).toInt();
    const int stride = shot.value(QStringLiteral("stride")).toInt();
    // QImage takes the buffer's length on trust: 800 rows of 5120 bytes need 4096000.
    if (pixels.size() < qsizetype(height) * stride) {
        std::fprintf(stderr, "KWin sent %lld bytes of the screen, not %lld\n", qlonglong(pixels.size()),
                     qlonglong(height) * stride);
        return 1;
    }
    // The image borrows the bytes of pixels, which must outlive it.
    const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), shot.value(QStringLiteral("width")).toInt(),
                       height, stride, QImage::Format(shot.value(QStringLiteral("format")).toInt()));
    return !image.isNull() && image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
