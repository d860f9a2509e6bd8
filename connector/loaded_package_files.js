'use strict';
// Prints the files of the npm packages that the connector loads, one a line,
// relative to its node_modules folder, so that the bundle carries only those:
// no tests, coverage reports, type declarations or command-line tools. Each
// loaded package keeps its package.json, which node reads to resolve it, and
// its licence. Usage: node loaded_package_files.js CONNECTOR_FOLDER
// (a copy of the connector whose node_modules holds all its packages).
const fs = require('node:fs');
const path = require('node:path');

const connector = path.resolve(process.argv[2]);
const packages = path.join(connector, 'node_modules');
const lib = path.join(connector, 'lib');
for (const file of fs.readdirSync(lib)) require(path.join(lib, file));
// The QR encoder loads some of its parts only when asked for a code.
require(path.join(lib, 'pairing.js')).makeOffer('mac', 'marrowfin', 1000, Date.now());

const files = new Set();
for (const file of Object.keys(require.cache)) {
  const relative = path.relative(packages, file);
  if (relative.startsWith('..')) continue;
  files.add(relative);
  // The package's own folder: [<name>/node_modules/]…<name> or @scope/<name>.
  const parts = relative.split(path.sep);
  const name = parts.lastIndexOf('node_modules') + 1;
  const root = path.join(...parts.slice(0, name + (parts[name].startsWith('@') ? 2 : 1)));
  files.add(path.join(root, 'package.json'));
  for (const entry of fs.readdirSync(path.join(packages, root))) {
    if (/^licen[cs]e/i.test(entry)) files.add(path.join(root, entry));
  }
}
if (files.size === 0) throw new Error(`the connector in ${connector} loaded nothing from ${packages}`);
process.stdout.write([...files].sort().map((file) => `${file}\n`).join(''));
