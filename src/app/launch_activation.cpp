#include "launch_activation.h"

#include <QByteArrayView>
#include <QString>

namespace {

// Launchers give UTF-8 without control characters: GNOME's startup ids hold
// spaces and the application's name. Anything else did not come from a
// launcher and is dropped.
QByteArray identifier(QByteArrayView value)
{
    if (value.size() > LaunchActivation::kMaxLength)
        return {};
    const QString text = QString::fromUtf8(value);
    // Bytes that are no UTF-8 come back as a replacement character.
    if (text.toUtf8() != value)
        return {};
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    return value.toByteArray();
}

// Percent-encoded, a value holds no space or line break of the hand-over line.
QByteArray field(QByteArrayView value)
{
    return identifier(QByteArray::fromPercentEncoding(value.toByteArray()));
}

} // namespace

LaunchActivation LaunchActivation::fromEnvironment()
{
    return {identifier(qgetenv("XDG_ACTIVATION_TOKEN")), identifier(qgetenv("DESKTOP_STARTUP_ID"))};
}

QByteArray LaunchActivation::toLine() const
{
    return token.toPercentEncoding() + ' ' + startupId.toPercentEncoding();
}

LaunchActivation LaunchActivation::fromLine(const QByteArray &line)
{
    QByteArrayView fields(line);
    if (fields.endsWith('\n'))
        fields.chop(1);
    const qsizetype space = fields.indexOf(' ');
    if (space < 0)
        return {field(fields), {}};
    return {field(fields.first(space)), field(fields.sliced(space + 1))};
}

quint32 LaunchActivation::startupTime() const
{
    const qsizetype mark = startupId.lastIndexOf("_TIME");
    if (mark < 0)
        return 0;
    bool number = false;
    const quint32 time = startupId.mid(mark + 5).toUInt(&number);
    return number ? time : 0;
}
