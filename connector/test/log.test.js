'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { describe, it } = require('node:test');
const { connectorStarter, waitForLogLines, request, act, tempFolder } = require('../test-support/harness');

const CONNECTOR = path.join(__dirname, '..', 'connector.js');
const LIMIT = 2048;

// The connector with its two logs on files opened for appending, as the
// service manager runs it under either engine.
async function startLogged(folder) {
  const logs = { out: path.join(folder, 'connector.log'), err: path.join(folder, 'connector-errors.log') };
  const out = fs.openSync(logs.out, 'a', 0o600);
  const err = fs.openSync(logs.err, 'a', 0o600);
  const child = spawn(process.execPath, [CONNECTOR], {
    env: {
      PATH: process.env.PATH,
      LD_LIBRARY_PATH: process.env.LD_LIBRARY_PATH,
      HOME: folder,
      ZORVA_MOBILE_CONNECTOR_PORT: '0',
      ZORVA_CONNECTOR_LOG_LIMIT_BYTES: String(LIMIT),
    },
    stdio: ['ignore', out, err],
  });
  fs.closeSync(out);
  fs.closeSync(err);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const deadline = Date.now() + 15000;
  for (;;) {
    const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(logs.out, 'utf8'));
    if (match) return { child, exited, logs, port: Number(match[1]) };
    if (Date.now() > deadline || child.exitCode !== null) {
      child.kill('SIGKILL');
      throw new Error(`the connector did not start: ${fs.readFileSync(logs.err, 'utf8')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Asks for /missing-from … /missing-(to-1) and waits until the log file and
// its older file end with the last of them, logged once its answer went out.
async function missingRequests(connector, from, to) {
  for (let i = from; i < to; i += 1) await request(connector.port, { path: `/missing-${i}` });
  const last = `GET /missing-${to - 1} 404\n`;
  const logged = () => [`${connector.logs.out}.1`, connector.logs.out]
    .filter((file) => fs.existsSync(file)).map((file) => fs.readFileSync(file, 'utf8')).join('');
  const deadline = Date.now() + 5000;
  while (!logged().endsWith(last) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The log file and its older file hold the latest /missing-N lines, whole
// and in order, up to /missing-(last).
function assertLatestLines(logPath, last) {
  const lines = [`${logPath}.1`, logPath].map((file) => fs.readFileSync(file, 'utf8')).join('').split('\n').filter(Boolean);
  const numbers = lines.map((line) => Number(/^GET \/missing-(\d+) 404$/.exec(line)?.[1]));
  assert.ok(numbers.every(Number.isInteger), lines.join('\n'));
  assert.equal(numbers.at(-1), last);
  numbers.forEach((n, i) => assert.equal(n, numbers[0] + i));
}

// Runs body with a logged connector in a fresh folder, and stops it after.
async function withLoggedConnector(body) {
  const folder = tempFolder('logs');
  const connector = await startLogged(folder);
  try {
    await body(connector, folder);
  } finally {
    connector.child.kill('SIGTERM');
    await connector.exited;
  }
}

describe('connector log', () => {
  const start = connectorStarter();

  it('logs a poll only when its answer differs from the last poll logged', async () => {
    const connector = await start();
    const answers = [];
    const poll = async () => answers.push((await request(connector.port, { path: '/api/connector/desktop' })).body);
    for (let i = 0; i < 5; i += 1) await poll();
    await act(connector, '/api/connector/start', { deviceName: 'mac', relayProvider: 'marrowfin' });
    for (let i = 0; i < 30; i += 1) {
      await poll();
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    // Other requests are all logged, alike or not; the last one also marks
    // the moment the log holds every line before it.
    for (let i = 0; i < 3; i += 1) await request(connector.port, { path: '/missing' });
    await waitForLogLines(connector, 'GET /missing 404', 3);

    const changes = answers.filter((answer, i) => i === 0 || answer !== answers[i - 1]).length;
    assert.ok(changes >= 2 && changes < answers.length / 2, `${changes} different answers in ${answers.length} polls`);
    assert.equal(connector.output.stdout.split('\n').filter((line) => line === 'GET /api/connector/desktop 200').length, changes);
  });

  it('keeps its log file under the limit, with one older file, on the descriptor it was given', async () => {
    await withLoggedConnector(async (connector, folder) => {
      const requests = 400;
      await missingRequests(connector, 0, requests);
      const older = `${connector.logs.out}.1`;
      const current = fs.readFileSync(connector.logs.out, 'utf8');
      const kept = fs.readFileSync(older, 'utf8');
      assert.ok(Buffer.byteLength(current) < LIMIT, `connector.log holds ${Buffer.byteLength(current)} bytes`);
      assert.ok(Buffer.byteLength(kept) >= LIMIT && Buffer.byteLength(kept) < LIMIT + 64, `.1 holds ${Buffer.byteLength(kept)} bytes`);
      assert.equal(fs.statSync(older).mode & 0o777, 0o600);
      assert.deepEqual(fs.readdirSync(folder).filter((name) => name.startsWith('connector')).sort(),
        ['connector-errors.log', 'connector.log', 'connector.log.1']);

      // The two files hold the latest lines, whole and in order, the last one too.
      assertLatestLines(connector.logs.out, requests - 1);
    });
  });

  // As logrotate leaves it without copytruncate, and as a hand's mv or rm does.
  for (const way of ['moved away', 'deleted']) {
    it(`goes on in a new file on its path once its log file was ${way}, leaving that file whole`, async () => {
      await withLoggedConnector(async (connector, folder) => {
        await missingRequests(connector, 0, 20);
        const moved = path.join(folder, 'connector.log.rotated');
        fs.renameSync(connector.logs.out, moved);
        const before = fs.readFileSync(moved, 'utf8');
        if (way === 'deleted') fs.rmSync(moved);

        const requests = 400;
        await missingRequests(connector, 20, requests);
        assert.ok(before.endsWith('GET /missing-19 404\n'), before);
        if (way === 'moved away') assert.equal(fs.readFileSync(moved, 'utf8'), before);
        for (const file of [connector.logs.out, `${connector.logs.out}.1`]) {
          assert.equal(fs.statSync(file).mode & 0o777, 0o600, file);
        }
        assert.ok(fs.statSync(connector.logs.out).size < LIMIT);
        assertLatestLines(connector.logs.out, requests - 1);
      });
    });
  }
});
