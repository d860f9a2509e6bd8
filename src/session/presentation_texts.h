#pragma once

#include <QString>

// What the window says for each status, workbench state and pairing state.

// The badge's colour by what it says; the window picks the shade.
enum class BadgeTone { neutral, connected, connecting, failed };

struct BadgeLook {
    QString text;
    BadgeTone tone;
};

// The status badge; any status outside the four named ones reads as failed.
BadgeLook badgeLook(const QString &status);

// The workbench line: found (with the service's detail below it), still
// looking, or not found.
QString zorvaText(const QString &zorvaState, const QString &zorvaDetail);

// The hint that stands in the QR code's place when no code is shown.
QString pairHintText(bool paired, const QString &status);

struct UnavailableTexts {
    QString badge;
    QString pairHint;
    QString zorva;
};

// The service cannot be read, or the user stopped it.
const UnavailableTexts &unavailableTexts(bool stopped);

// Why the service on port is not used: it is another account's.
QString otherAccountPortText(quint16 port);
