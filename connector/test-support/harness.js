'use strict';
// Shared tools of the connector tests: a real connector child process on a
// free loopback port, a raw HTTP client and a checker for the desktop document.
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after } = require('node:test');

const CONNECTOR = path.join(__dirname, '..', 'connector.js');
const WAIT_MS = 15000;

const tempFolders = [];
process.on('exit', () => {
  for (const folder of tempFolders) fs.rmSync(folder, { recursive: true, force: true });
});

function tempFolder(prefix) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `zorva-devconnector-test-${prefix}-`));
  tempFolders.push(folder);
  return folder;
}

function withTimeout(promise, what, ms = WAIT_MS) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Runs connector.js; exited resolves { code, signal, stdout, stderr } when it ends.
function runConnector({ home, env = {} }) {
  // LD_LIBRARY_PATH goes along: a node unpacked from a package finds its
  // library only through it.
  const inherited = { PATH: process.env.PATH, LD_LIBRARY_PATH: process.env.LD_LIBRARY_PATH };
  const child = spawn(process.execPath, [CONNECTOR], {
    env: { ...inherited, HOME: home, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => { output.stdout += chunk; });
  child.stderr.on('data', (chunk) => { output.stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, ...output })));
  return { child, output, exited };
}

// A running connector with short delays. env adds or overrides variables.
async function startConnector({ home = tempFolder('home'), workbench = path.join(home, '.zorva'), env = {} } = {}) {
  const run = runConnector({
    home,
    env: {
      ZORVA_MOBILE_CONNECTOR_PORT: '0',
      ZORVA_WORKBENCH_HOME: workbench,
      ZORVA_CONNECTOR_CONNECT_DELAY_MS: '50',
      ZORVA_CONNECTOR_DETECT_DELAY_MS: '50',
      ...env,
    },
  });
  const listening = new Promise((resolve, reject) => {
    const look = () => {
      const match = /listening on (http:\/\/127\.0\.0\.1:(\d+))/.exec(run.output.stdout);
      if (match) resolve({ base: match[1], port: Number(match[2]) });
    };
    run.child.stdout.on('data', look);
    run.exited.then((result) => reject(new Error(`connector exited early: ${result.stderr}`)));
  });
  let address;
  try {
    address = await withTimeout(listening, 'the connector to listen');
  } catch (error) {
    run.child.kill('SIGKILL');
    throw error;
  }
  const { base, port } = address;
  return {
    ...run,
    home,
    workbench,
    base,
    port,
    async stop() {
      if (run.child.exitCode === null && run.child.signalCode === null) run.child.kill('SIGTERM');
      return withTimeout(run.exited, 'the connector to exit');
    },
  };
}

// One request with full control over the headers; resolves { status, headers, body }.
function request(port, { method = 'GET', path: target = '/', headers = {}, body } = {}) {
  return withTimeout(new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', reject);
    if (Array.isArray(body)) {
      for (const part of body) req.write(part);
      req.end();
    } else {
      req.end(body);
    }
  }), `${method} ${target}`);
}

// A POST as the desktop program sends it.
function act(connector, target, value = {}, headers = {}) {
  return request(connector.port, {
    method: 'POST',
    path: target,
    headers: { Origin: connector.base, 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(value),
  });
}

const FIELDS = ['format', 'status', 'deviceName', 'zorvaState', 'zorvaDetail', 'notice', 'projects', 'pairing',
  'expiresAtText', 'code', 'qrSizeText', 'qrModules', 'updateVersion', 'updateURL', 'relayProvider'];

// Checks a document by the rules the desktop program applies and returns its
// fields; a code on offer must not have expired by the time now.
function checkDocument(raw, now) {
  const bytes = Buffer.from(raw, 'utf8');
  assert.ok(bytes.length >= 1 && bytes.length <= 36000, `document size ${bytes.length}`);
  assert.ok(!bytes.includes(0), 'document holds a NUL byte');
  assert.ok(raw.endsWith('\n'), 'document does not end with a line feed');
  const lines = raw.slice(0, -1).split('\n');
  assert.equal(lines.length, 15, 'document does not have fifteen lines');
  for (const line of lines) assert.ok(!line.includes('\r'), `carriage return in ${JSON.stringify(line)}`);
  const doc = Object.fromEntries(FIELDS.map((field, i) => [field, lines[i]]));
  assert.equal(doc.format, 'zorva-connector-desktop/2');
  assert.ok(['marrowfin', 'thirdparty'].includes(doc.relayProvider), `relay provider ${doc.relayProvider}`);
  assert.ok(['idle', 'connecting', 'online', 'offline', 'error'].includes(doc.status), `status ${doc.status}`);
  if (doc.pairing === 'code') {
    assert.equal(doc.status, 'online');
    assert.match(doc.qrSizeText, /^\d{1,3}$/);
    assert.match(doc.expiresAtText, /^\d{1,15}$/);
    assert.match(doc.code, /^\d{6}$/);
    const side = Number(doc.qrSizeText);
    assert.ok(side >= 21 && side <= 177 && (side - 1) % 4 === 0, `QR side ${side}`);
    assert.match(doc.qrModules, new RegExp(`^[01]{${side * side}}$`));
    assert.ok(Number(doc.expiresAtText) > now, 'the code has already expired');
    doc.qrSize = side;
    doc.expiresAt = Number(doc.expiresAtText);
  }
  return doc;
}

async function readDocument(connector) {
  // The connector renders the document after the request was sent, so a code
  // it offers must outlive that moment; the time the answer arrives would make
  // a short-lived code look expired on a slow machine.
  const sentAt = Date.now();
  const reply = await request(connector.port, { path: '/api/connector/desktop' });
  assert.equal(reply.status, 200);
  assert.equal(reply.headers['content-type'], 'text/plain; charset=utf-8');
  assert.equal(reply.headers['cache-control'], 'no-store');
  return checkDocument(reply.body, sentAt);
}

// Polls the document until it satisfies the predicate; every document on the way must be valid.
async function waitForDocument(connector, predicate, what) {
  const deadline = Date.now() + WAIT_MS;
  for (;;) {
    const doc = await readDocument(connector);
    if (predicate(doc)) return doc;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last document ${JSON.stringify(doc)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Waits until the connector's standard output holds count lines equal to
// line: the output comes through a pipe, after the answers that caused it.
async function waitForLogLines(connector, line, count = 1) {
  const found = () => connector.output.stdout.split('\n').filter((logged) => logged === line).length;
  const deadline = Date.now() + WAIT_MS;
  while (found() < count && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(found(), count, `lines ${JSON.stringify(line)} in ${connector.output.stdout}`);
}

// For a connector that is expected to end by itself; it is killed if it does not.
async function waitForExit(run) {
  try {
    return await withTimeout(run.exited, 'the connector to exit');
  } finally {
    run.child.kill('SIGKILL');
  }
}

// Called inside a describe block: a start function whose connectors are all
// stopped once the block is done.
function connectorStarter() {
  const running = [];
  after(() => Promise.all(running.map((connector) => connector.stop())));
  return async (options) => {
    const connector = await startConnector(options);
    running.push(connector);
    return connector;
  };
}

module.exports = { tempFolder, waitForExit, waitForLogLines, runConnector, startConnector, connectorStarter, request, act, checkDocument, readDocument, waitForDocument };
