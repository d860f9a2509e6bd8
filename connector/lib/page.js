'use strict';
// The connector's browser page: the same state as the desktop window, with the
// pairing QR code drawn as inline SVG, refreshed from this same page every 2 s.
const crypto = require('node:crypto');

const BADGES = {
  online: '●  已连接',
  idle: '●  未连接',
  connecting: '●  正在连接',
  offline: '●  连接中断',
  error: '●  连接失败',
};
const PROVIDER_NAMES = { marrowfin: 'Marrowfin', thirdparty: '三方中继' };
const QUIET_ZONE = 4;

const STYLE = `
body { font-family: system-ui, "Noto Sans CJK SC", sans-serif; margin: 2rem; color: #222; background: #f6f6f8; }
main { max-width: 28rem; margin: auto; background: #fff; border-radius: 12px; padding: 1.5rem; }
h1 { font-size: 1.3rem; margin-top: 0; }
dt { color: #777; font-size: .85rem; margin-top: .6rem; }
dd { margin: 0; white-space: pre-line; overflow-wrap: anywhere; }
.badge { font-weight: 600; }
.status-online { color: #1a7f37; } .status-connecting { color: #b35900; }
.status-offline, .status-error { color: #c62828; } .status-idle { color: #777; }
.pairing { text-align: center; margin-top: 1.2rem; white-space: pre-line; }
.pairing svg { width: 15rem; height: 15rem; }
.notice { color: #b35900; }
.simulated { color: #777; font-size: .85rem; }
`;

const SCRIPT = `
function showCountdown() {
  const line = document.querySelector('[data-expires-at]');
  if (!line) return;
  const left = Number(line.dataset.expiresAt) - Date.now();
  if (left <= 0) { line.textContent = '二维码已过期，正在更新…'; return; }
  const s = Math.ceil(left / 1000);
  line.textContent = '配对码 ' + line.dataset.code + '  ·  剩余 ' +
    Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}
async function refresh() {
  try {
    const reply = await fetch('/connect.html', { cache: 'no-store' });
    if (!reply.ok) return;
    const page = new DOMParser().parseFromString(await reply.text(), 'text/html');
    const fresh = page.getElementById('panel');
    if (fresh) document.getElementById('panel').replaceWith(document.importNode(fresh, true));
    showCountdown();
  } catch (error) {
    console.warn('connector page refresh failed', error);
  }
}
showCountdown();
setInterval(showCountdown, 1000);
setInterval(refresh, 2000);
`;

function sourceHash(text) {
  return `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`;
}

const CONTENT_SECURITY_POLICY = [
  "default-src 'none'",
  `script-src ${sourceHash(SCRIPT)}`,
  `style-src ${sourceHash(STYLE)}`,
  "connect-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
}

function qrSvg(size, modules) {
  const side = size + 2 * QUIET_ZONE;
  let path = '';
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      if (modules[y * size + x] === '1') path += `M${x + QUIET_ZONE} ${y + QUIET_ZONE}h1v1h-1z`;
    }
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${side} ${side}" shape-rendering="crispEdges" ` +
    `role="img" aria-label="配对二维码"><rect width="${side}" height="${side}" fill="#fff"/>` +
    `<path fill="#000" d="${path}"/></svg>`;
}

function workbenchText(view) {
  if (view.zorvaState === 'ready') return `已找到 Zorva 工作台\n${view.zorvaDetail}`;
  if (view.zorvaState === 'checking') return '正在检测 Zorva 工作台…';
  return '尚未找到可用的 Zorva\n请先安装或打开 Zorva 工作台。';
}

function pairingHint(view) {
  if (view.pairing === 'paired') return '✓  手机已配对\n可在手机上继续工作';
  if (view.status === 'connecting') return '正在连接，稍后显示二维码…';
  if (view.status === 'online') return '正在生成配对二维码…';
  if (view.status === 'offline') return '连接恢复后可扫码';
  return '点击「开始连接」后\n用手机相机或「扫一扫」扫码';
}

function pairingSection(view) {
  const offer = view.offer;
  if (!offer) return `<div class="pairing"><p>${escapeHtml(pairingHint(view))}</p></div>`;
  return `<div class="pairing">${qrSvg(offer.qrSize, offer.qrModules)}` +
    `<p data-expires-at="${escapeHtml(offer.expiresAt)}" data-code="${escapeHtml(offer.code)}">` +
    `配对码 ${escapeHtml(offer.code)}</p></div>`;
}

// Only a plain https address becomes a link; anything else stays text.
function safeDownloadLink(address) {
  try {
    const url = new URL(address);
    return url.protocol === 'https:' && url.hostname !== '' && url.username === '' && url.password === '' ? url.href : null;
  } catch {
    return null;
  }
}

function updateSection(view) {
  if (view.updateVersion === '') return '';
  const text = `发现新版本 ${escapeHtml(view.updateVersion)}`;
  const link = safeDownloadLink(view.updateURL);
  return `<p>${link ? `<a href="${escapeHtml(link)}" rel="noreferrer">${text}</a>` : text}</p>`;
}

function renderPage(view) {
  const projects = view.projects === '' ? '' : `Zorva 工作台 · ${view.projects} 个本地项目`;
  const rows = [
    ['电脑名称', view.deviceName],
    ['连接服务', PROVIDER_NAMES[view.relayProvider] ?? view.relayProvider],
    ['Zorva 工作台', workbenchText(view)],
    ['本地项目', projects],
  ];
  return `<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zorva 随行连接器</title>
<style>${STYLE}</style>
</head>
<body>
<main>
<h1>Zorva 随行连接器</h1>
<p class="simulated">开发用连接器：不连接任何中继，连接状态与配对均为模拟。</p>
<section id="panel">
<p class="badge status-${escapeHtml(view.status)}">${escapeHtml(BADGES[view.status] ?? view.status)}</p>
<dl>${rows.map(([label, value]) => `<dt>${escapeHtml(label)}</dt><dd>${escapeHtml(value)}</dd>`).join('')}</dl>
<p class="notice">${escapeHtml(view.notice)}</p>
${pairingSection(view)}
${updateSection(view)}
</section>
</main>
<script>${SCRIPT}</script>
</body>
</html>
`;
}

module.exports = { CONTENT_SECURITY_POLICY, renderPage };
