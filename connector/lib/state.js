'use strict';
// The connector's state: the remote connection, the workbench detection and
// the pairing with a phone.
const { logError } = require('./log');
const { MAX_WRONG_CLAIMS, makeOffer, codeMatches } = require('./pairing');

// This connector reaches no relay: "online" is only pretended, and says so.
const NOTICES = {
  online: '开发用连接器：中继连接为模拟。',
  offline: '与中继服务的连接已中断，正在重新连接…',
  error: '无法连接中继服务，请稍后重试。',
};

class ConnectorState {
  // settings: the saved { deviceName, relayProvider, paired }; save(settings)
  // keeps them; probe(folder) resolves to { found, projects }.
  constructor({ config, settings, save, probe }) {
    this.config = config;
    this.save = save;
    this.probe = probe;
    this.deviceName = settings.deviceName;
    this.relayProvider = settings.relayProvider;
    this.paired = settings.paired;
    this.status = 'idle';
    this.zorvaState = 'checking';
    this.projects = '';
    this.offer = null;
    this.connectTimer = null;
    this.detectTimer = null;
    this.detectRun = 0;
  }

  start(deviceName, relayProvider) {
    // A pairing belongs to one relay: after a switch the phone has to scan again.
    if (relayProvider !== this.relayProvider) this.paired = false;
    this.deviceName = deviceName;
    this.relayProvider = relayProvider;
    this.persist();
    this.offer = null;
    this.status = 'connecting';
    clearTimeout(this.connectTimer);
    this.connectTimer = setTimeout(() => {
      this.status = this.config.connectedStatus;
    }, this.config.connectDelayMs).unref();
  }

  stop() {
    clearTimeout(this.connectTimer);
    this.status = 'idle';
    this.offer = null;
  }

  detect() {
    const run = ++this.detectRun;
    this.zorvaState = 'checking';
    clearTimeout(this.detectTimer);
    this.detectTimer = setTimeout(async () => {
      const { found, projects } = await this.probe(this.config.workbenchHome);
      if (run !== this.detectRun) return;
      this.zorvaState = found ? 'ready' : 'missing';
      this.projects = projects;
    }, this.config.detectDelayMs).unref();
  }

  resetPairing() {
    this.paired = false;
    this.offer = null;
    this.persist();
  }

  // Returns null when the phone is now paired, else the reason in Chinese.
  claim(code, now) {
    const offer = this.liveOffer(now);
    if (!offer) return '当前没有可用的配对码。';
    if (!codeMatches(offer.code, code)) {
      offer.wrongClaims += 1;
      if (offer.wrongClaims >= MAX_WRONG_CLAIMS) this.offer = null;
      return '配对码不正确或已过期。';
    }
    this.paired = true;
    this.offer = null;
    this.persist();
    return null;
  }

  // The code on offer, replaced once it has expired or been dropped.
  liveOffer(now) {
    if (this.status !== 'online' || this.paired) return null;
    if (!this.offer || this.offer.expiresAt <= now) {
      this.offer = makeOffer(this.deviceName, this.relayProvider, this.config.codeLifetimeMs, now);
    }
    return this.offer;
  }

  view(now) {
    const offer = this.liveOffer(now);
    return {
      status: this.status,
      deviceName: this.deviceName,
      zorvaState: this.zorvaState,
      zorvaDetail: this.config.workbenchHome,
      notice: NOTICES[this.status] ?? '',
      projects: this.projects,
      pairing: offer ? 'code' : this.paired ? 'paired' : 'none',
      offer,
      updateVersion: this.config.updateVersion,
      updateURL: this.config.updateURL,
      relayProvider: this.relayProvider,
    };
  }

  persist() {
    const settings = { deviceName: this.deviceName, relayProvider: this.relayProvider, paired: this.paired };
    try {
      this.save(settings);
    } catch (error) {
      logError(`could not save the state file: ${error.message}`);
    }
  }
}

module.exports = { ConnectorState };
