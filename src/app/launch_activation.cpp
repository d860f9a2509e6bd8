#include "launch_activation.h"

#include <QByteArrayView>

namespace {

// Both are short identifiers of printable characters; anything else did not
// come from a launcher and is dropped, so it cannot break the hand-over line.
constexpr qsizetype kMaxLength = 1024;

QByteArray identifier(QByteArrayView value)
{
    if (value.size() > kMaxLength)
        return {};
    for (const char c : value) {
        if (c <= ' ' || c == '\x7f')
            return {};
    }
    return value.toByteArray();
}

} // namespace

LaunchActivation LaunchActivation::fromEnvironment()
{
    return {identifier(qgetenv("XDG_ACTIVATION_TOKEN")), identifier(qgetenv("DESKTOP_STARTUP_ID"))};
}

QByteArray LaunchActivation::toLine() const
{
    return token + ' ' + startupId;
}

LaunchActivation LaunchActivation::fromLine(const QByteArray &line)
{
    QByteArrayView fields(line);
    if (fields.endsWith('\n'))
        fields.chop(1);
    const qsizetype space = fields.indexOf(' ');
    if (space < 0)
        return {identifier(fields), {}};
    return {identifier(fields.first(space)), identifier(fields.sliced(space + 1))};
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
