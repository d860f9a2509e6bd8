#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

// Everything the connector session knows, under the names the program uses.
struct ConnectorState {
    // Texts: none differs from the empty text.
    std::optional<QString> code;
    std::optional<QString> actionError;
    std::optional<QString> serviceError;
    std::optional<QUrl> updateURL;
    std::optional<QString> savedProvider;
    std::optional<QString> lastStatus;

    // Numbers.
    qint64 expiresAt = 0;
    double nextPoll = 0;
    double startupDeadline = 0;
    quint64 requestGeneration = 0;

    // Flags.
    bool serviceBusy = false;
    bool serviceStopped = false;
    bool requesting = false;
    bool mutating = false;
    bool nameEdited = false;
    bool paired = false;
    bool providerEdited = false;
    bool zorvaReady = false;
    bool zorvaChecking = false;
    // The last poll was refused: the service on the port is another account's.
    bool servedByOtherAccount = false;
};
