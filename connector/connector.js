#!/usr/bin/env node
'use strict';
// The development connector service: it stands where the real connector will
// be, serving the desktop state document and the connection actions on the
// loopback address, so that the desktop program can be used and tested end to end.
//
// Environment:
//   ZORVA_MOBILE_CONNECTOR_PORT       port on 127.0.0.1 (default 8093; 0 picks a free one)
//   ZORVA_MOBILE_BUNDLE_BUILD         build of the bundle that started it, logged at start-up
//   ZORVA_WORKBENCH_HOME              the workbench's data folder (default ~/.zorva)
//   ZORVA_MOBILE_UPDATE_VERSION       version of an update to offer (default none)
//   ZORVA_MOBILE_UPDATE_URL           https page of that update
//   ZORVA_CONNECTOR_CONNECT_DELAY_MS  time spent connecting (default 1000)
//   ZORVA_CONNECTOR_DETECT_DELAY_MS   time spent detecting the workbench (default 1000)
//   ZORVA_CONNECTOR_CODE_LIFETIME_MS  lifetime of a pairing code (default 300000, at least 1000)
//   ZORVA_CONNECTOR_DEMO_STATUS       "offline" or "error": reached instead of "online", to show those states
//   ZORVA_CONNECTOR_LOG_LIMIT_BYTES   size past which a log file moves to <name>.1 (default 1048576, at least 1024)
//
// Settings (computer name, relay provider, pairing) live in ~/.zorva-mobile/connector/state.json.
// Standard output gets "listening on <base>" once ready, then one line per request, except a poll
// of the desktop document that got the same answer as the last poll logged.
const os = require('node:os');
const { readConfig } = require('./lib/config');
const { ConnectorState } = require('./lib/state');
const { createConnectorServer } = require('./lib/server');
const { probeWorkbench } = require('./lib/workbench');
const { loadSettings, saveSettings, normaliseName } = require('./lib/store');
const { limitLogs, logError, logLine } = require('./lib/log');

function fail(message) {
  logError(message);
  process.exit(1);
}

process.umask(0o077);

let config;
try {
  config = readConfig(process.env);
} catch (error) {
  fail(error.message);
}
limitLogs(config.logLimitBytes);
for (const warning of config.warnings) logError(warning);

const defaults = {
  deviceName: normaliseName(os.hostname().slice(0, 100)) ?? '我的电脑',
  relayProvider: 'marrowfin',
  paired: false,
};
const state = new ConnectorState({
  config,
  settings: loadSettings(config.stateFile, defaults),
  save: (settings) => saveSettings(config.stateFile, settings),
  probe: probeWorkbench,
});
state.detect();

const server = createConnectorServer(state);
server.on('error', (error) => {
  if (error.code === 'EADDRINUSE') fail(`port ${config.port} on 127.0.0.1 is already in use`);
  fail(`cannot listen on 127.0.0.1:${config.port}: ${error.message}`);
});
server.listen(config.port, '127.0.0.1', () => {
  const build = config.build ? ` (build ${config.build})` : '';
  logLine(`listening on http://127.0.0.1:${server.address().port}${build}`);
});

process.on('SIGTERM', () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
});
