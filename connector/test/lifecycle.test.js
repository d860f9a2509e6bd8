'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { describe, it } = require('node:test');
const { connectorStarter, runConnector, waitForExit, waitForLogLines, request, act, readDocument, waitForDocument, tempFolder } = require('../test-support/harness');

const stateFile = (home) => path.join(home, '.zorva-mobile', 'connector', 'state.json');

describe('connector process', () => {
  const start = connectorStarter();

  it('keeps name, relay provider and pairing across a restart, owner-only', async () => {
    const home = tempFolder('home');
    const first = await start({ home });
    await act(first, '/api/connector/start', { deviceName: '工作室 iMac', relayProvider: 'thirdparty' });
    const offered = await waitForDocument(first, (doc) => doc.pairing === 'code', 'a code');
    assert.equal((await act(first, '/api/connector/pairing/claim', { code: offered.code })).status, 200);
    const ended = await first.stop();
    assert.equal(ended.code, 0, 'SIGTERM does not end the connector cleanly');

    assert.equal(fs.statSync(stateFile(home)).mode & 0o777, 0o600);
    assert.equal(fs.statSync(path.dirname(stateFile(home))).mode & 0o777, 0o700);
    assert.equal(fs.statSync(path.join(home, '.zorva-mobile')).mode & 0o777, 0o700);
    assert.ok(!fs.readFileSync(stateFile(home), 'utf8').includes(offered.code), 'the pairing code was saved');

    const second = await start({ home });
    const doc = await readDocument(second);
    assert.equal(doc.status, 'idle');
    assert.equal(doc.deviceName, '工作室 iMac');
    assert.equal(doc.relayProvider, 'thirdparty');
    assert.equal(doc.pairing, 'paired');
  });

  it('starts with defaults from a damaged state file and keeps the good values', async () => {
    const cases = [
      ['not JSON', '{"deviceName": "half', { relayProvider: 'marrowfin', pairing: 'none' }],
      ['not an object', '[1, 2]', { relayProvider: 'marrowfin', pairing: 'none' }],
      ['bad members', JSON.stringify({ deviceName: '', relayProvider: 'elsewhere', paired: 'yes' }), { relayProvider: 'marrowfin', pairing: 'none' }],
      ['one good member', JSON.stringify({ deviceName: 7, relayProvider: 'thirdparty', paired: true }), { relayProvider: 'thirdparty', pairing: 'paired' }],
    ];
    for (const [name, content, expected] of cases) {
      const home = tempFolder('home');
      fs.mkdirSync(path.dirname(stateFile(home)), { recursive: true });
      fs.writeFileSync(stateFile(home), content);
      const connector = await start({ home });
      const doc = await readDocument(connector);
      assert.equal(doc.relayProvider, expected.relayProvider, name);
      assert.equal(doc.pairing, expected.pairing, name);
      assert.notEqual(doc.deviceName, '', name);
    }
  });

  it('logs one line per request without secrets', async () => {
    const connector = await start();
    await act(connector, '/api/connector/start', { deviceName: 'mac', relayProvider: 'marrowfin' });
    const offered = await waitForDocument(connector, (doc) => doc.pairing === 'code', 'a code');
    await act(connector, '/api/connector/pairing/claim', { code: offered.code });
    await request(connector.port, { path: `/api/connector/desktop?code=${offered.code}` });
    await waitForLogLines(connector, 'POST /api/connector/pairing/claim 200');
    const lines = connector.output.stdout.trim().split('\n');
    assert.match(lines[0], /^listening on /);
    assert.ok(lines.includes('POST /api/connector/start 200'), lines.join('\n'));
    assert.ok(lines.includes('POST /api/connector/pairing/claim 200'), lines.join('\n'));
    assert.ok(lines.includes('GET /api/connector/desktop 200'), lines.join('\n'));
    assert.ok(!connector.output.stdout.includes(offered.code), 'the pairing code reached the log');
  });

  it('exits with status 1 and one line on standard error when the port is taken', async () => {
    const blocker = net.createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    try {
      const run = runConnector({ home: tempFolder('home'), env: { ZORVA_MOBILE_CONNECTOR_PORT: String(blocker.address().port) } });
      const result = await waitForExit(run);
      assert.equal(result.code, 1);
      assert.equal(result.stderr.trimEnd().split('\n').length, 1, result.stderr);
      assert.match(result.stderr, /in use/);
    } finally {
      blocker.close();
    }
  });

  it('exits with status 1 on a port that is no number', async () => {
    const run = runConnector({ home: tempFolder('home'), env: { ZORVA_MOBILE_CONNECTOR_PORT: '80a' } });
    const result = await waitForExit(run);
    assert.equal(result.code, 1);
    assert.equal(result.stderr.trimEnd().split('\n').length, 1, result.stderr);
  });

  it('serves connect.html with the state, escaped, the QR code as SVG and a content security policy', async () => {
    const connector = await start();
    const name = '<img src=x onerror="alert(1)">&\'';
    await act(connector, '/api/connector/start', { deviceName: name, relayProvider: 'thirdparty' });
    const doc = await waitForDocument(connector, (d) => d.pairing === 'code', 'a code');
    const page = await request(connector.port, { path: '/connect.html' });
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
    const policy = page.headers['content-security-policy'];
    assert.match(policy, /default-src 'none'/);
    assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/]+=*'/);
    assert.ok(!policy.includes('unsafe-inline'));
    assert.ok(!page.body.includes('<img'), 'the name reached the page unescaped');
    assert.ok(page.body.includes('&#60;img src=x onerror=&#34;alert(1)&#34;&#62;&#38;&#39;'));
    assert.ok(page.body.includes('●  已连接'));
    assert.ok(page.body.includes('开发用连接器：不连接任何中继'), 'the page must say the connection is simulated');
    assert.ok(page.body.includes('三方中继'));
    assert.ok(page.body.includes(`配对码 ${doc.code}`));
    const dark = doc.qrModules.split('').filter((m) => m === '1').length;
    assert.match(page.body, /<svg [^>]*viewBox="0 0 (\d+) \1"/);
    assert.equal((page.body.match(/h1v1h-1z/g) ?? []).length, dark, 'the SVG does not draw every dark module');
  });

  it('offers only an https update as a link on the page', async () => {
    const cases = [
      ['https://example.com/zorva?a=1&b=2', true],
      ['javascript:alert(1)', false],
      ['http://example.com/zorva', false],
      ['https://user:pw@example.com/zorva', false],
    ];
    for (const [url, linked] of cases) {
      const connector = await start({ env: { ZORVA_MOBILE_UPDATE_VERSION: '2.0 <beta>', ZORVA_MOBILE_UPDATE_URL: url } });
      const page = (await request(connector.port, { path: '/connect.html' })).body;
      assert.ok(page.includes('发现新版本 2.0 &#60;beta&#62;'), url);
      assert.equal(page.includes('<a href='), linked, url);
      if (linked) assert.ok(page.includes('href="https://example.com/zorva?a=1&#38;b=2"'));
    }
  });
});
