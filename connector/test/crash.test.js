'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { it } = require('node:test');
const { startConnector, act, tempFolder } = require('../test-support/harness');

const KILLS = 60;
const SAVES_PER_RUN = 12;
const NAMES = ['书房的电脑', 'Studio iMac'];
const PROVIDERS = ['marrowfin', 'thirdparty'];

// Each start request saves the state file; the connector is killed with
// SIGKILL somewhere among a burst of them. What is on disk afterwards is
// always one whole save, never an empty or cut-off file.
it('leaves a whole state file whenever it is killed while saving', async () => {
  const home = tempFolder('kill');
  const stateFile = path.join(home, '.zorva-mobile', 'connector', 'state.json');
  const first = await startConnector({ home });
  await act(first, '/api/connector/start', { deviceName: NAMES[0], relayProvider: PROVIDERS[0] });
  await first.stop();

  for (let kill = 0; kill < KILLS; kill += 1) {
    const connector = await startConnector({ home });
    const saves = [];
    for (let i = 0; i < SAVES_PER_RUN; i += 1) {
      const value = { deviceName: NAMES[(kill + i) % 2], relayProvider: PROVIDERS[i % 2] };
      saves.push(act(connector, '/api/connector/start', value).catch(() => null));
    }
    await new Promise((resolve) => setTimeout(resolve, Math.floor(Math.random() * 15)));
    connector.child.kill('SIGKILL');
    await connector.exited;
    await Promise.all(saves);

    const text = fs.readFileSync(stateFile, 'utf8');
    let saved;
    assert.doesNotThrow(() => { saved = JSON.parse(text); }, `after kill ${kill}: ${JSON.stringify(text)}`);
    assert.ok(NAMES.includes(saved.deviceName), `after kill ${kill}: name ${saved.deviceName}`);
    assert.ok(PROVIDERS.includes(saved.relayProvider), `after kill ${kill}: provider ${saved.relayProvider}`);
    assert.equal(typeof saved.paired, 'boolean');
  }
});
