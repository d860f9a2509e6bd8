'use strict';
// Pairing codes: six random digits, the link a phone scans, and its QR matrix.
const crypto = require('node:crypto');
const QRCode = require('qrcode');

// Wrong guesses a code survives before it is replaced, so that the million
// possible codes cannot be tried one after another.
const MAX_WRONG_CLAIMS = 5;

function pairingLink(code, deviceName, relayProvider) {
  return `zorva://pair?code=${code}` +
    `&name=${encodeURIComponent(deviceName)}` +
    `&relay=${encodeURIComponent(relayProvider)}`;
}

function qrMatrix(text) {
  const { size, data } = QRCode.create(text, { errorCorrectionLevel: 'M' }).modules;
  return { qrSize: size, qrModules: Buffer.from(data.map((dark) => (dark ? 0x31 : 0x30))).toString('latin1') };
}

function makeOffer(deviceName, relayProvider, lifetimeMs, now) {
  const code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
  const link = pairingLink(code, deviceName, relayProvider);
  return { code, link, expiresAt: now + lifetimeMs, wrongClaims: 0, ...qrMatrix(link) };
}

function codeMatches(expected, given) {
  const a = Buffer.from(expected);
  const b = Buffer.from(String(given));
  // timingSafeEqual needs equal lengths; comparing a with itself keeps the
  // time the same when they differ.
  return crypto.timingSafeEqual(a, a.length === b.length ? b : a) && a.length === b.length;
}

module.exports = { MAX_WRONG_CLAIMS, makeOffer, codeMatches };
