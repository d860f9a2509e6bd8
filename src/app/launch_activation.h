#pragma once

#include <QByteArray>

// What a launcher gives a launch for bringing its window to the front: a
// Wayland activation token (XDG_ACTIVATION_TOKEN) and a startup notification
// id (DESKTOP_STARTUP_ID), either possibly empty. Qt's platform plugins take
// them out of the environment while the application object is built, so they
// are read before it exists.
struct LaunchActivation {
    QByteArray token;
    QByteArray startupId;

    static LaunchActivation fromEnvironment();

    // The longest value taken from a launcher, in bytes.
    static constexpr qsizetype kMaxLength = 1024;
    // The longest line of toLine(), its line break included: both values
    // percent-encoded, three bytes for each of theirs at most.
    static constexpr qsizetype kMaxLineLength = 2 * 3 * kMaxLength + 2;

    // One line for the hand-over to the running window, and back from it.
    // Each value keeps its spaces and UTF-8; a value that a launcher could not
    // have given comes back empty.
    QByteArray toLine() const;
    static LaunchActivation fromLine(const QByteArray &line);

    // What a Wayland compositor takes: GNOME launches with the token as
    // the startup id alone.
    QByteArray waylandToken() const { return token.isEmpty() ? startupId : token; }
    // The X server time of the user's action that asked for the launch,
    // from the startup id's "_TIME" suffix; 0 when it names none.
    quint32 startupTime() const;
};
