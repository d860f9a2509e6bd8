'use strict';
// Keeps free text (a computer name, a folder, an update offer) from breaking
// the line-based desktop document.

// Each free line gets a byte budget, so that fifteen lines together with the
// largest QR matrix stay within what the desktop program accepts.
const LINE_BYTES = 512;
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/;
const CONTROLS = new RegExp(CONTROL.source, 'g');

function fitsLine(text) {
  return Buffer.byteLength(text) <= LINE_BYTES && !CONTROL.test(text);
}

function cutToBytes(text, limit) {
  if (Buffer.byteLength(text) <= limit) return text;
  let out = '';
  let used = 0;
  for (const ch of text) {
    used += Buffer.byteLength(ch);
    if (used > limit) break;
    out += ch;
  }
  return out;
}

function cleanLine(text) {
  return cutToBytes(String(text).replace(CONTROLS, ' '), LINE_BYTES);
}

module.exports = { fitsLine, cleanLine };
