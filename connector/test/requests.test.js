'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { startConnector, request, act, readDocument, waitForDocument } = require('../test-support/harness');

const START = '/api/connector/start';

function errorOf(reply) {
  assert.match(reply.headers['content-type'], /^application\/json/);
  const { error } = JSON.parse(reply.body);
  assert.equal(typeof error, 'string');
  assert.notEqual(error, '');
  return error;
}

describe('request checks', () => {
  let connector;
  before(async () => { connector = await startConnector(); });
  after(() => connector?.stop());

  it('refuses actions without the right Origin, Content-Type or Host with 403', async () => {
    const body = JSON.stringify({ deviceName: 'mac', relayProvider: 'marrowfin' });
    const cases = [
      ['no Origin', { 'Content-Type': 'application/json' }],
      ['foreign Origin', { Origin: 'https://evil.example', 'Content-Type': 'application/json' }],
      ['localhost Origin', { Origin: `http://localhost:${connector.port}`, 'Content-Type': 'application/json' }],
      ['Origin with a slash', { Origin: `${connector.base}/`, 'Content-Type': 'application/json' }],
      ['null Origin', { Origin: 'null', 'Content-Type': 'application/json' }],
      ['form Content-Type', { Origin: connector.base, 'Content-Type': 'application/x-www-form-urlencoded' }],
      ['text Content-Type', { Origin: connector.base, 'Content-Type': 'text/plain' }],
      ['no Content-Type', { Origin: connector.base }],
      ['Content-Type with another charset', { Origin: connector.base, 'Content-Type': 'application/json; charset=latin1' }],
      ['rebound Host', { Origin: connector.base, 'Content-Type': 'application/json', Host: `evil.example:${connector.port}` }],
      ['Host on another port', { Origin: connector.base, 'Content-Type': 'application/json', Host: '127.0.0.1:1' }],
    ];
    for (const [name, headers] of cases) {
      const reply = await request(connector.port, { method: 'POST', path: START, headers, body });
      assert.equal(reply.status, 403, name);
      assert.match(errorOf(reply), /[\u4e00-\u9fff]/, `${name}: the error is not Chinese`);
    }
    const rebound = await request(connector.port, { path: '/api/connector/desktop', headers: { Host: `evil.example:${connector.port}` } });
    assert.equal(rebound.status, 403, 'a GET under a foreign host name');
    assert.equal((await readDocument(connector)).status, 'idle', 'a refused request changed the state');
  });

  it('accepts the desktop program\'s headers, with or without a charset, under either loopback name', async () => {
    const body = JSON.stringify({});
    for (const headers of [
      { 'Content-Type': 'application/json; charset=utf-8' },
      { 'Content-Type': 'Application/JSON;charset=UTF-8' },
      { 'Content-Type': 'application/json', Host: `localhost:${connector.port}` },
    ]) {
      const reply = await request(connector.port, { method: 'POST', path: '/api/connector/stop', headers: { Origin: connector.base, ...headers }, body });
      assert.equal(reply.status, 200, JSON.stringify(headers));
    }
  });

  it('refuses oversized and non-object bodies with 400', async () => {
    const big = JSON.stringify({ deviceName: 'x'.repeat(17 * 1024), relayProvider: 'marrowfin' });
    const headers = { Origin: connector.base, 'Content-Type': 'application/json' };
    const cases = [
      ['declared oversized body', { body: big }],
      ['streamed oversized body', { body: Array.from({ length: 20 }, () => 'x'.repeat(1024)) }],
      ['array', { body: '[]' }],
      ['null', { body: 'null' }],
      ['number', { body: '42' }],
      ['string', { body: '"mac"' }],
      ['broken JSON', { body: '{"deviceName":' }],
      ['empty body', { body: '' }],
    ];
    for (const [name, options] of cases) {
      const reply = await request(connector.port, { method: 'POST', path: START, headers, ...options });
      assert.equal(reply.status, 400, name);
      errorOf(reply);
    }
    assert.equal((await readDocument(connector)).status, 'idle');
  });

  it('judges the computer name and the relay provider', async () => {
    const cases = [
      [{ deviceName: '', relayProvider: 'marrowfin' }, 400, '请填写电脑名称。'],
      [{ deviceName: ' \n\t ', relayProvider: 'marrowfin' }, 400, '请填写电脑名称。'],
      [{ relayProvider: 'marrowfin' }, 400, '请填写电脑名称。'],
      [{ deviceName: 42, relayProvider: 'marrowfin' }, 400, '请填写电脑名称。'],
      [{ deviceName: 'x'.repeat(101), relayProvider: 'marrowfin' }, 400, '请填写电脑名称。'],
      [{ deviceName: 'mac', relayProvider: 'Marrowfin' }, 400, null],
      [{ deviceName: 'mac', relayProvider: '' }, 400, null],
      [{ deviceName: 'mac' }, 400, null],
      [{ deviceName: ` ${'名'.repeat(100)}\n`, relayProvider: 'thirdparty' }, 200, '名'.repeat(100)],
      [{ deviceName: '  客厅 Mac  ', relayProvider: 'marrowfin' }, 200, '客厅 Mac'],
    ];
    for (const [body, status, expected] of cases) {
      const reply = await act(connector, START, body);
      assert.equal(reply.status, status, JSON.stringify(body));
      if (status === 400) {
        const error = errorOf(reply);
        if (expected) assert.equal(error, expected);
        else assert.match(error, /[\u4e00-\u9fff]/);
      } else {
        assert.equal((await readDocument(connector)).deviceName, expected);
      }
    }
    await act(connector, '/api/connector/stop');
  });

  it('answers unknown paths with 404 and wrong methods with 405', async () => {
    const cases = [
      ['GET', '/api/connector/nothing', 404],
      ['GET', '/', 404],
      ['GET', '/api/connector/desktop/', 404],
      ['POST', '/api/connector/desktop', 405],
      ['PUT', START, 405],
      ['GET', START, 405],
      ['DELETE', '/connect.html', 405],
    ];
    for (const [method, path, status] of cases) {
      const body = method === 'GET' || method === 'DELETE' ? undefined : '{}';
      const reply = await request(connector.port, { method, path, headers: { Origin: connector.base, 'Content-Type': 'application/json' }, body });
      assert.equal(reply.status, status, `${method} ${path}`);
      errorOf(reply);
    }
  });
});

describe('pairing', () => {
  let connector;
  before(async () => { connector = await startConnector(); });
  after(() => connector?.stop());

  const online = async () => {
    await act(connector, START, { deviceName: 'mac', relayProvider: 'marrowfin' });
    return waitForDocument(connector, (doc) => doc.pairing === 'code', 'a pairing code');
  };
  const claim = (code) => act(connector, '/api/connector/pairing/claim', { code });
  const otherCode = (code, n) => String((Number(code) + n) % 1000000).padStart(6, '0');

  it('refuses claims while no code is offered', async () => {
    const reply = await claim('123456');
    assert.equal(reply.status, 400);
    errorOf(reply);
  });

  it('pairs with the offered code and refuses a wrong one', async () => {
    const offered = await online();
    for (const wrong of [otherCode(offered.code, 1), offered.code.slice(0, 5), `${offered.code}0`, ` ${offered.code}`]) {
      const reply = await claim(wrong);
      assert.equal(reply.status, 400, JSON.stringify(wrong));
      assert.match(errorOf(reply), /[\u4e00-\u9fff]/);
    }
    assert.equal((await act(connector, '/api/connector/pairing/claim', { code: Number(offered.code) })).status, 400);
    assert.equal((await readDocument(connector)).code, offered.code, 'four wrong tries already replaced the code');
    assert.equal((await claim(offered.code)).status, 200);
    const paired = await readDocument(connector);
    assert.equal(paired.pairing, 'paired');
    assert.equal(paired.status, 'online');
    assert.equal((await claim(offered.code)).status, 400, 'a used code pairs again');
  });

  it('reset drops the pairing and offers a new code', async () => {
    assert.equal((await readDocument(connector)).pairing, 'paired');
    assert.equal((await act(connector, '/api/connector/pairing/reset')).status, 200);
    const doc = await readDocument(connector);
    assert.equal(doc.pairing, 'code');
  });

  it('replaces the code after five wrong claims', async () => {
    const offered = await readDocument(connector);
    for (let n = 1; n <= 5; n += 1) assert.equal((await claim(otherCode(offered.code, n))).status, 400);
    const next = await readDocument(connector);
    assert.equal(next.pairing, 'code');
    assert.notEqual(next.expiresAt === offered.expiresAt && next.code === offered.code, true, 'the code was kept');
    if (next.code !== offered.code) assert.equal((await claim(offered.code)).status, 400, 'the replaced code still pairs');
  });

  it('keeps the pairing through a stop but drops it when the relay changes', async () => {
    const offered = await readDocument(connector);
    assert.equal((await claim(offered.code)).status, 200);
    await act(connector, '/api/connector/stop');
    assert.equal((await readDocument(connector)).pairing, 'paired');
    await act(connector, START, { deviceName: 'mac', relayProvider: 'marrowfin' });
    assert.equal((await waitForDocument(connector, (doc) => doc.status === 'online', 'online')).pairing, 'paired');
    await act(connector, START, { deviceName: 'mac', relayProvider: 'thirdparty' });
    assert.equal((await waitForDocument(connector, (doc) => doc.status === 'online', 'online')).pairing, 'code');
  });
});
