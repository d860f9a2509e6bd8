'use strict';
// Everything the connector takes from its environment, read once at start-up.
const os = require('node:os');
const path = require('node:path');

const { fitsLine } = require('./text');

const DEFAULT_PORT = 8093;
const FINAL_STATUSES = new Set(['online', 'offline', 'error']);

function nonNegativeInt(text, fallback) {
  return /^\d{1,9}$/.test(text ?? '') ? Number(text) : fallback;
}

function readPort(text) {
  if (text === undefined || text === '') return DEFAULT_PORT;
  if (!/^\d{1,5}$/.test(text) || Number(text) > 65535) {
    throw new Error(`ZORVA_MOBILE_CONNECTOR_PORT is not a port number: ${JSON.stringify(text)}`);
  }
  return Number(text);
}

// A cut or cleaned-up download address would point somewhere else, so an offer
// that does not fit its line whole is not made at all.
function readUpdateOffer(env, warnings) {
  const version = env.ZORVA_MOBILE_UPDATE_VERSION ?? '';
  const url = env.ZORVA_MOBILE_UPDATE_URL ?? '';
  if (fitsLine(version) && fitsLine(url)) return { version, url };
  warnings.push('ignoring the update offer: its version or address is too long or holds control characters');
  return { version: '', url: '' };
}

function readConfig(env) {
  const home = os.homedir();
  const demoStatus = env.ZORVA_CONNECTOR_DEMO_STATUS ?? '';
  const warnings = [];
  const update = readUpdateOffer(env, warnings);
  return {
    warnings,
    port: readPort(env.ZORVA_MOBILE_CONNECTOR_PORT),
    build: env.ZORVA_MOBILE_BUNDLE_BUILD ?? '',
    stateFile: path.join(home, '.zorva-mobile', 'connector', 'state.json'),
    workbenchHome: path.resolve(env.ZORVA_WORKBENCH_HOME || path.join(home, '.zorva')),
    connectDelayMs: nonNegativeInt(env.ZORVA_CONNECTOR_CONNECT_DELAY_MS, 1000),
    detectDelayMs: nonNegativeInt(env.ZORVA_CONNECTOR_DETECT_DELAY_MS, 1000),
    codeLifetimeMs: Math.max(1000, nonNegativeInt(env.ZORVA_CONNECTOR_CODE_LIFETIME_MS, 5 * 60 * 1000)),
    logLimitBytes: Math.max(1024, nonNegativeInt(env.ZORVA_CONNECTOR_LOG_LIMIT_BYTES, 1024 * 1024)),
    connectedStatus: FINAL_STATUSES.has(demoStatus) ? demoStatus : 'online',
    updateVersion: update.version,
    updateURL: update.url,
  };
}

module.exports = { readConfig };
