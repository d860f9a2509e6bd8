'use strict';
const assert = require('node:assert/strict');
const { describe, it } = require('node:test');
const { connectorStarter, act, readDocument, waitForDocument, tempFolder } = require('../test-support/harness');

describe('desktop document', () => {
  const start = connectorStarter();

  it('is valid when idle, with defaults and the update offer', async () => {
    const connector = await start({
      env: { ZORVA_MOBILE_UPDATE_VERSION: '2.1.0', ZORVA_MOBILE_UPDATE_URL: 'https://example.com/zorva' },
    });
    const doc = await readDocument(connector);
    assert.equal(doc.status, 'idle');
    assert.notEqual(doc.deviceName, '');
    assert.equal(doc.pairing, 'none');
    assert.equal(doc.relayProvider, 'marrowfin');
    assert.equal(doc.updateVersion, '2.1.0');
    assert.equal(doc.updateURL, 'https://example.com/zorva');
  });

  it('goes from idle through connecting to online with a pairing code and QR matrix', async () => {
    // Long enough that a busy machine still finds it connecting at the next request.
    const connector = await start({ env: { ZORVA_CONNECTOR_CONNECT_DELAY_MS: '1500' } });
    assert.equal((await act(connector, '/api/connector/start', { deviceName: '书房的电脑', relayProvider: 'thirdparty' })).status, 200);
    const connecting = await readDocument(connector);
    assert.equal(connecting.status, 'connecting');
    assert.notEqual(connecting.pairing, 'code');
    assert.equal(connecting.notice, '');
    const online = await waitForDocument(connector, (doc) => doc.status === 'online', 'online');
    assert.equal(online.pairing, 'code');
    assert.equal(online.notice, '开发用连接器：中继连接为模拟。', 'the simulated relay must not pass for a real one');
    assert.equal(online.deviceName, '书房的电脑');
    assert.equal(online.relayProvider, 'thirdparty');
    const again = await readDocument(connector);
    assert.equal(again.code, online.code, 'the code changes while still valid');
    assert.equal(again.qrModules, online.qrModules);

    assert.equal((await act(connector, '/api/connector/stop')).status, 200);
    const stopped = await readDocument(connector);
    assert.equal(stopped.status, 'idle');
    assert.equal(stopped.pairing, 'none');
    assert.equal(stopped.notice, '');
    assert.equal(stopped.deviceName, '书房的电脑');
  });

  it('stays valid with hostile and oversized texts in its lines', async () => {
    const home = tempFolder('home');
    const connector = await start({
      home,
      workbench: `${home}/${'深'.repeat(300)}\r\nx`,
      env: { ZORVA_MOBILE_UPDATE_VERSION: '1\n2', ZORVA_MOBILE_UPDATE_URL: `https://example.com/${'a'.repeat(600)}` },
    });
    const name = `a\u0000b\rc\u2028d\ud800${'名'.repeat(92)}`;
    assert.equal(name.length, 100);
    assert.equal((await act(connector, '/api/connector/start', { deviceName: name, relayProvider: 'marrowfin' })).status, 200);
    const doc = await waitForDocument(connector, (d) => d.status === 'online', 'online');
    assert.equal(doc.deviceName, `a b c d\ufffd${'名'.repeat(92)}`);
    assert.equal(doc.pairing, 'code', 'the name must still make a pairing link');
    assert.ok(Buffer.byteLength(doc.zorvaDetail) <= 512);
    assert.equal(doc.updateVersion, '', 'an offer that does not fit is dropped whole');
    assert.equal(doc.updateURL, '');
    assert.match(connector.output.stderr, /ignoring the update offer/);
  });

  it('replaces an expired code with a new one', async () => {
    const connector = await start({ env: { ZORVA_CONNECTOR_CODE_LIFETIME_MS: '1000' } });
    await act(connector, '/api/connector/start', { deviceName: 'mac', relayProvider: 'marrowfin' });
    const first = await waitForDocument(connector, (doc) => doc.pairing === 'code', 'a code');
    const next = await waitForDocument(connector, (doc) => doc.expiresAt > first.expiresAt, 'a new code');
    assert.equal(next.pairing, 'code');
  });

  it('reports the demonstration status in place of online', async () => {
    for (const status of ['offline', 'error']) {
      const connector = await start({ env: { ZORVA_CONNECTOR_DEMO_STATUS: status } });
      await act(connector, '/api/connector/start', { deviceName: 'mac', relayProvider: 'marrowfin' });
      const doc = await waitForDocument(connector, (d) => d.status !== 'connecting', status);
      assert.equal(doc.status, status);
      assert.equal(doc.pairing, 'none');
      assert.notEqual(doc.notice, '');
    }
  });
});
