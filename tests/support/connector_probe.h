#pragma once

#include <QByteArray>

#include <chrono>

// The development connector as the end-to-end tests see it: on 127.0.0.1:8093.

// Whether anything accepts a connection on the connector's port.
bool somethingListens();

struct DesktopReply {
    int status = 0;  // the HTTP status; 0 when there was no answer
    QByteArray body;
};

// One GET of the desktop state document, bounded at three seconds.
DesktopReply getDesktop();

// Whether body is a desktop state document the window would show.
bool validDocument(const QByteArray &body);

// Polls until a valid document comes or limit has passed.
bool documentWithin(std::chrono::milliseconds limit);
