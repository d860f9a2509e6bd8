'use strict';
// Finds the Zorva workbench of this computer by its data folder.
const fs = require('node:fs/promises');
const path = require('node:path');

async function isDirectory(folder) {
  try {
    return (await fs.stat(folder)).isDirectory();
  } catch {
    return false;
  }
}

// The number of project folders as text, or '' when there is no projects
// folder to count in.
async function countProjects(folder) {
  try {
    const entries = await fs.readdir(path.join(folder, 'projects'), { withFileTypes: true });
    return String(entries.filter((entry) => entry.isDirectory()).length);
  } catch {
    return '';
  }
}

async function probeWorkbench(folder) {
  if (!(await isDirectory(folder))) return { found: false, projects: '' };
  return { found: true, projects: await countProjects(folder) };
}

module.exports = { probeWorkbench };
