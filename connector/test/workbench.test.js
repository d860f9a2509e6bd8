'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { startConnector, act, readDocument, waitForDocument, tempFolder } = require('../test-support/harness');

describe('workbench detection', () => {
  let connector;
  let workbench;
  before(async () => {
    workbench = path.join(tempFolder('workbench'), 'zorva-data');
    // Long enough that a busy machine still finds it checking at the next request.
    connector = await startConnector({ workbench, env: { ZORVA_CONNECTOR_DETECT_DELAY_MS: '1000' } });
  });
  after(() => connector?.stop());

  const detect = async () => {
    assert.equal((await act(connector, '/api/connector/desktop/detect')).status, 200);
    assert.equal((await readDocument(connector)).zorvaState, 'checking');
    return waitForDocument(connector, (doc) => doc.zorvaState !== 'checking', 'detection');
  };

  it('probes at start-up and reports a missing folder', async () => {
    const doc = await waitForDocument(connector, (d) => d.zorvaState !== 'checking', 'the start-up probe');
    assert.equal(doc.zorvaState, 'missing');
    assert.equal(doc.projects, '');
  });

  it('finds the folder on request and counts the project folders', async () => {
    const cases = [
      ['folder without projects/', () => fs.mkdirSync(workbench), ''],
      ['empty projects/', () => fs.mkdirSync(path.join(workbench, 'projects')), '0'],
      ['three projects and a stray file', () => {
        for (const name of ['alpha', 'beta', '项目三']) fs.mkdirSync(path.join(workbench, 'projects', name));
        fs.writeFileSync(path.join(workbench, 'projects', 'notes.txt'), 'not a project');
      }, '3'],
      ['projects is a file', () => {
        fs.rmSync(path.join(workbench, 'projects'), { recursive: true });
        fs.writeFileSync(path.join(workbench, 'projects'), '');
      }, ''],
    ];
    for (const [name, arrange, projects] of cases) {
      arrange();
      const doc = await detect();
      assert.equal(doc.zorvaState, 'ready', name);
      assert.equal(doc.zorvaDetail, workbench, name);
      assert.equal(doc.projects, projects, name);
    }
  });

  it('reports the folder missing again once it is gone', async () => {
    fs.rmSync(workbench, { recursive: true });
    assert.equal((await detect()).zorvaState, 'missing');
  });
});
