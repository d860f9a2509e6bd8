#pragma once

#include <QtGlobal>

// The loopback port the connector service listens on: written into its agent,
// polled by the window and named in the window's notice.
inline constexpr quint16 kConnectorPort = 8093;
