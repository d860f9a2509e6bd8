'use strict';
// The connector's two logs, standard output and standard error. Under the
// service manager each is a file opened for appending; run by hand they may be
// a terminal or a pipe, which whoever reads them bounds.
//
// A log file is kept under a size limit: once past it, its lines move to one
// older file beside it (connector.log.1, replacing the one before) and the
// file starts again empty. While the path names the file the service manager
// opened, that descriptor stays in use, so whatever node itself writes there,
// a crash report too, lands in the current file. Once the path names another
// file or none (moved away by logrotate or by hand, deleted), the moved file
// is left whole and the lines go to a file opened on the path again.
const fs = require('node:fs');

// Per standard stream that is a file: its path, its limit and the
// descriptor its lines go to.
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

// Opens path for appending, creating it owner-only; null unless it is a
// plain file (whatever else stands there now is not written to, and a pipe
// without a reader does not make the connector wait).
function openForAppending(path) {
  const { O_WRONLY, O_APPEND, O_CREAT, O_NONBLOCK } = fs.constants;
  let fd;
  try {
    fd = fs.openSync(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0o600);
  } catch {
    return null;
  }
  if (regularFile(fd)) return fd;
  fs.closeSync(fd);
  return null;
}

// The descriptor that path names now: the one in use while path still names
// its file, else a new one on path (the one before it closed unless it is
// the stream's own). Null when path can be opened no more.
function currentDescriptor(file, ownFd) {
  if (stillNamed(file.path, file.fd)) return file.fd;
  const reopened = openForAppending(file.path);
  if (reopened === null) return null;
  if (file.fd !== ownFd) fs.closeSync(file.fd);
  file.fd = reopened;
  return reopened;
}

function keepUnderLimit({ path, fd, limitBytes }) {
  let size;
  try {
    size = fs.fstatSync(fd).size;
  } catch {
    return;
  }
  // A file moved away meanwhile is left whole; the next line reopens the path.
  if (size < limitBytes || !stillNamed(path, fd)) return;
  // The older file is replaced whole or not at all.
  const older = `${path}.1`;
  const partial = `${older}.partial`;
  try {
    fs.copyFileSync(path, partial);
    fs.renameSync(partial, older);
  } catch {
    fs.rmSync(partial, { force: true });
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
    if (path) bounded.set(stream, { path, fd: stream.fd, limitBytes });
  }
}

function write(stream, text) {
  const file = bounded.get(stream);
  if (!file) {
    stream.write(text);
    return;
  }
  // A path that cannot be opened again leaves the lines where they went,
  // uncut: a moved file is never cut.
  const fd = currentDescriptor(file, stream.fd);
  try {
    fs.writeSync(fd ?? file.fd, text);
  } catch {
    // A full disk loses the line, never the connector.
  }
  if (fd !== null) keepUnderLimit(file);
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
