/*
 * Keeps what the session is given; a later setTransport or setPollsPaused call replaces the
 * earlier value without a signal.
 */
#include "connector_session.h"

ConnectorSession::ConnectorSession(ConnectorEnvironment environment, QObject *parent)
    : QObject(parent), env(std::move(environment))
{
}

void ConnectorSession::setTransport(ConnectorTransport *transport)
{
    link = transport;
}

void ConnectorSession::setPollsPaused(std::function<bool()> paused)
{
    pollsPaused = std::move(paused);
}
