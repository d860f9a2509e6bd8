'use strict';
// The desktop state document: fifteen lines, each ended by a line feed, that
// the desktop program takes whole or not at all.
const { cleanLine } = require('./text');

const FORMAT = 'zorva-connector-desktop/2';

// view: what ConnectorState.view gives. A code is only shown while online,
// which view already guarantees.
function renderDocument(view) {
  const offer = view.offer;
  const lines = [
    FORMAT,
    view.status,
    cleanLine(view.deviceName),
    view.zorvaState,
    cleanLine(view.zorvaDetail),
    cleanLine(view.notice),
    view.projects,
    view.pairing,
    offer ? String(offer.expiresAt) : '',
    offer ? offer.code : '',
    offer ? String(offer.qrSize) : '',
    offer ? offer.qrModules : '',
    cleanLine(view.updateVersion),
    cleanLine(view.updateURL),
    view.relayProvider,
  ];
  return `${lines.join('\n')}\n`;
}

module.exports = { renderDocument };
