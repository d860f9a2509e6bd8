'use strict';
// The settings that outlive a restart: computer name, relay provider and
// whether a phone is paired. Owner-only, replaced atomically, read leniently.
const fs = require('node:fs');
const path = require('node:path');
const { logError } = require('./log');

const PROVIDERS = new Set(['marrowfin', 'thirdparty']);
const MAX_NAME_LENGTH = 100;

// A name as the start request accepts it: trimmed, 1 to 100 UTF-16 units.
// A lone surrogate becomes U+FFFD: the pairing link cannot encode one. In a
// /u pattern a surrogate pair is one code point, so only lone halves match.
const LONE_SURROGATE = /[\uD800-\uDFFF]/gu;

function normaliseName(value) {
  if (typeof value !== 'string') return null;
  const name = value.replace(LONE_SURROGATE, '\uFFFD').trim();
  return name.length >= 1 && name.length <= MAX_NAME_LENGTH ? name : null;
}

function isProvider(value) {
  return typeof value === 'string' && PROVIDERS.has(value);
}

// Each member is taken on its own, so one damaged value does not cost the others.
function loadSettings(file, defaults) {
  let saved;
  try {
    saved = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    if (error.code !== 'ENOENT') logError(`ignoring unreadable state file ${file}: ${error.message}`);
    return { ...defaults };
  }
  if (saved === null || typeof saved !== 'object') return { ...defaults };
  return {
    deviceName: normaliseName(saved.deviceName) ?? defaults.deviceName,
    relayProvider: isProvider(saved.relayProvider) ? saved.relayProvider : defaults.relayProvider,
    paired: typeof saved.paired === 'boolean' ? saved.paired : defaults.paired,
  };
}

function saveSettings(file, settings) {
  const folder = path.dirname(file);
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  const temp = `${file}.${process.pid}.tmp`;
  try {
    const fd = fs.openSync(temp, 'w', 0o600);
    try {
      fs.fchmodSync(fd, 0o600);
      fs.writeFileSync(fd, `${JSON.stringify(settings)}\n`);
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    fs.renameSync(temp, file);
  } catch (error) {
    fs.rmSync(temp, { force: true });
    throw error;
  }
}

module.exports = { normaliseName, isProvider, loadSettings, saveSettings };
