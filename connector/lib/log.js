'use strict';
// The connector's two logs, standard output and standard error. Under the
// service manager each is a file opened for appending; run by hand they may be
// a terminal or a pipe, which whoever reads them bounds.
//
// A log file is kept under a size limit: once past it, its lines move to one
// older file beside it (connector.log.1, replacing the one before) and the
// file starts again empty. The descriptor stays the one the service manager
// opened, so whatever node itself writes there, a crash report too, still
// lands in the current file, and appending goes on at its new end.
const fs = require('node:fs');

const bounded = new Map();

// The file behind a descriptor, or null for a terminal, a pipe or a socket.
function regularFile(fd) {
  try {
    if (!fs.fstatSync(fd).isFile()) return null;
    const path = fs.readlinkSync(`/proc/self/fd/${fd}`);
    return path.startsWith('/') ? path : null;
  } catch {
    return null;
  }
}

// Whether path still names the file open on fd: it may have been moved away
// or deleted meanwhile, and another file must never be copied in its place.
function stillNamed(path, fd) {
  try {
    const named = fs.statSync(path);
    const open = fs.fstatSync(fd);
    return named.ino === open.ino && named.dev === open.dev;
  } catch {
    return false;
  }
}

function keepUnderLimit(fd, { path, limitBytes }) {
  let size;
  try {
    size = fs.fstatSync(fd).size;
  } catch {
    return;
  }
  if (size < limitBytes) return;
  if (stillNamed(path, fd)) {
    // The older file is replaced whole or not at all.
    const older = `${path}.1`;
    const partial = `${older}.partial`;
    try {
      fs.copyFileSync(path, partial);
      fs.renameSync(partial, older);
    } catch {
      fs.rmSync(partial, { force: true });
    }
  }
  try {
    fs.ftruncateSync(fd, 0);
  } catch {
    // A file that cannot be cut keeps growing; the connector keeps serving.
  }
}

// From now on each log that is a file stays under limitBytes, with one older file.
function limitLogs(limitBytes) {
  for (const stream of [process.stdout, process.stderr]) {
    const path = regularFile(stream.fd);
    if (path) bounded.set(stream.fd, { path, limitBytes });
  }
}

function write(stream, text) {
  stream.write(text);
  const file = bounded.get(stream.fd);
  if (file) keepUnderLimit(stream.fd, file);
}

// One line on standard output.
function logLine(text) {
  write(process.stdout, `${text}\n`);
}

// One line on standard error, marked as the connector's.
function logError(text) {
  write(process.stderr, `connector: ${text}\n`);
}

module.exports = { limitLogs, logLine, logError };
