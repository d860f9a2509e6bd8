'use strict';
// The connector's HTTP interface on the loopback address. Only the desktop
// program (and the phone side, through the local relay) may change state: a
// web page in the user's browser can neither pass the Origin and Content-Type
// checks nor, after a DNS rebinding, the Host check.
const http = require('node:http');
const { renderDocument } = require('./document');
const { logError, logLine } = require('./log');
const { CONTENT_SECURITY_POLICY, renderPage } = require('./page');
const { normaliseName, isProvider } = require('./store');

const MAX_BODY_BYTES = 16 * 1024;
const POLL_PATH = '/api/connector/desktop';
// What a response sent as its body, for the log to compare polls by.
const SENT_BODY = Symbol('sent body');
const JSON_TYPE = /^application\/json\s*(;\s*charset\s*=\s*"?utf-8"?\s*)?$/i;

class HttpError extends Error {
  constructor(status, message, { closeConnection = false } = {}) {
    super(message);
    this.status = status;
    this.closeConnection = closeConnection;
  }
}

const tooLarge = () => new HttpError(400, '请求内容过大。', { closeConnection: true });

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, {
    'Content-Type': type,
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  res[SENT_BODY] = body;
  res.end(body);
}

function sendJson(res, status, value, headers) {
  send(res, status, 'application/json; charset=utf-8', JSON.stringify(value), headers);
}

// Reads at most MAX_BODY_BYTES; past that the connection is closed rather than drained.
function readBody(req) {
  return new Promise((resolve, reject) => {
    if (Number(req.headers['content-length']) > MAX_BODY_BYTES) {
      reject(tooLarge());
      return;
    }
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        req.removeAllListeners('data');
        req.pause();
        reject(tooLarge());
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

async function readJsonObject(req) {
  const body = await readBody(req);
  let value;
  try {
    value = JSON.parse(body.toString('utf8'));
  } catch {
    throw new HttpError(400, '请求内容不是有效的 JSON。');
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new HttpError(400, '请求内容必须是 JSON 对象。');
  }
  return value;
}

function createConnectorServer(state) {
  const server = http.createServer({ requestTimeout: 30000 });
  let port = 0;
  const base = () => `http://127.0.0.1:${port}`;

  function checkAction(req) {
    if (req.headers.origin !== base()) throw new HttpError(403, '拒绝来自其他来源的请求。');
    if (!JSON_TYPE.test(req.headers['content-type'] ?? '')) throw new HttpError(403, '请求必须使用 application/json。');
  }

  // A GET handler returns what to send; a POST handler gets the JSON object
  // sent and throws an HttpError to refuse it.
  const routes = {
    [POLL_PATH]: {
      GET: () => ({ type: 'text/plain; charset=utf-8', body: renderDocument(state.view(Date.now())) }),
    },
    '/connect.html': {
      GET: () => ({
        type: 'text/html; charset=utf-8',
        body: renderPage(state.view(Date.now())),
        headers: { 'Content-Security-Policy': CONTENT_SECURITY_POLICY, 'Referrer-Policy': 'no-referrer' },
      }),
    },
    '/api/connector/start': {
      POST: (body) => {
        const name = normaliseName(body.deviceName);
        if (name === null) throw new HttpError(400, '请填写电脑名称。');
        if (!isProvider(body.relayProvider)) throw new HttpError(400, '请选择有效的连接服务。');
        state.start(name, body.relayProvider);
      },
    },
    '/api/connector/stop': { POST: () => state.stop() },
    '/api/connector/desktop/detect': { POST: () => state.detect() },
    '/api/connector/pairing/reset': { POST: () => state.resetPairing() },
    '/api/connector/pairing/claim': {
      POST: (body) => {
        if (typeof body.code !== 'string') throw new HttpError(400, '请提供配对码。');
        const refusal = state.claim(body.code, Date.now());
        if (refusal) throw new HttpError(400, refusal);
      },
    },
  };

  async function handle(req, res) {
    const host = (req.headers.host ?? '').toLowerCase();
    if (host !== `127.0.0.1:${port}` && host !== `localhost:${port}`) throw new HttpError(403, '拒绝未知主机名的请求。');
    const path = req.url.split('?')[0];
    if (!Object.hasOwn(routes, path)) throw new HttpError(404, '找不到该地址。');
    const route = routes[path];
    const handler = Object.hasOwn(route, req.method) ? route[req.method] : null;
    if (!handler) {
      res.setHeader('Allow', Object.keys(route).join(', '));
      throw new HttpError(405, '不支持该请求方法。');
    }
    if (req.method === 'GET') {
      const { type, body, headers } = handler();
      send(res, 200, type, body, headers);
      return;
    }
    checkAction(req);
    handler(await readJsonObject(req));
    sendJson(res, 200, { ok: true });
  }

  // The desktop program polls every two seconds for as long as it runs, so a
  // poll is logged only when its answer differs from the last poll logged.
  // The answer is compared, never written: it holds the pairing code.
  let lastPollAnswer = null;
  function logRequest(req, res) {
    const target = req.url.split('?')[0];
    if (req.method === 'GET' && target === POLL_PATH) {
      const answer = `${res.statusCode}\n${res[SENT_BODY] ?? ''}`;
      if (answer === lastPollAnswer) return;
      lastPollAnswer = answer;
    }
    // The query is left out and control characters escaped, so a request
    // can neither put a secret into the log nor forge a line of it.
    const path = JSON.stringify(target.slice(0, 200)).slice(1, -1);
    logLine(`${req.method} ${path} ${res.statusCode}`);
  }

  server.on('request', (req, res) => {
    res.on('finish', () => logRequest(req, res));
    handle(req, res).catch((error) => {
      if (!(error instanceof HttpError)) {
        logError(`${error.stack ?? error}`);
        error = new HttpError(500, '连接器内部错误。');
      }
      if (res.headersSent) {
        res.destroy();
        return;
      }
      sendJson(res, error.status, { error: error.message }, error.closeConnection ? { Connection: 'close' } : {});
    });
  });
  server.on('listening', () => {
    port = server.address().port;
  });
  return server;
}

module.exports = { createConnectorServer };
