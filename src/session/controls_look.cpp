/*
 * Works out the titles, visibility and enabled flags of the controls from the session state alone,
 * changing nothing. A busy, stopped, failed or mutating session disables them all at once, while
 * the status and a pending provider edit decide what is shown.
 */
#include "controls_look.h"

std::optional<ControlsLook> controlsLook(const ConnectorState &state)
{
    if (!state.lastStatus)
        return std::nullopt;
    const QString &status = *state.lastStatus;
    const bool free = !state.serviceBusy && !state.serviceStopped && !state.serviceError && !state.mutating;
    const bool connecting = status == u"connecting";
    const bool online = status == u"online";
    const bool offline = status == u"offline";

    ControlsLook look;
    look.providerEnabled = free && !connecting;
    if (connecting)
        look.connectTitle = QStringLiteral("正在连接…");
    else if (state.providerEdited)
        look.connectTitle = QStringLiteral("切换并连接");
    else if (status == u"idle")
        look.connectTitle = QStringLiteral("开始连接");
    else
        look.connectTitle = QStringLiteral("重新连接");
    look.connectEnabled = free && !connecting && state.zorvaReady;
    look.connectHidden = online && !state.providerEdited;
    look.stopHidden = !online && !connecting && !offline;
    look.stopEnabled = free;
    look.stopInConnectPlace = look.connectHidden;
    look.retryTitle = QStringLiteral("重新检测");
    // Online, connecting and offline are exactly the cases that show stop, so retry and stop never
    // claim the same place.
    look.retryHidden = state.zorvaReady || state.zorvaChecking || online || connecting || offline;
    look.retryEnabled = free;
    return look;
}
