// SPDX-License-Identifier: MIT
// The page's worker, which follows the module's code in the same script. It is the host of
// host_library.js: it opens the one file in hand by its name, reads it from the browser in large
// slices, never whole, and takes what the program writes. For the page it
//   - walks a chosen file once, keeping only a checkpoint every CHECKPOINT_FRAMES frames (the
//     module keeps them), and reads its layout once, keeping a snapshot every so many chunks and
//     a bit a step of the walk (set where no chunk of the file starts);
//   - walks again, from the nearest checkpoint, the frames whose lines or map rows are in view,
//     logging that window's reads, from which each line's bytes are known, and the readers' own
//     table of fields names them;
//   - lists again, from the nearest snapshot, the chunks in view;
//   - walks the whole file again for "Save", into a Blob in parts;
//   - checks the files of a folder one after another, with the same code as quendal-layout.
// So what it keeps does not grow with the file, but for a bit a step. Every answer carries the
// request's id; a request that fails answers with a message instead.
"use strict";

// The browser hands a file over at about half a gigabyte a second, with a cost for every slice
// asked: 16 MiB slices take a 256 MiB walk from 1.2 s (4 MiB) to about 0.8 s, at a memory cost
// that stays the same for every size of file.
var SLICE_BYTES = 16 * 1024 * 1024;
var HEADER_SLICE_BYTES = 64 * 1024; // the layout reader's, which reads a few bytes a chunk
var CHECKPOINT_FRAMES = 1024;
var SNAPSHOT_ITEMS = 1024;
var KEPT_BYTES = 0; // a step's header bytes kept for the map: the format chunk's, the largest
var SAVE_PART_BYTES = 8 * 1024 * 1024;

var module = null;
var facts = null;
var errnos = null;
var decoder = new TextDecoder();

// What the host reads and writes for the call in progress.
var io = null;
// The file in hand, and what its walk left.
var hand = null;

// A window on the file: the slice of it last read, so that reads near each other cost one read
// of the browser.
function Window(sliceBytes) {
  this.sliceBytes = sliceBytes;
  this.slice = new Uint8Array(0);
  this.start = 0;
}

// Makes the slice hold the byte at offset, reading the file when it does not: the index of
// offset in the slice; -1 at the end of the file; or -EIO when the browser could not read the
// file (it changed, or went away), which io.failed keeps.
Window.prototype.reach = function (offset) {
  var from = offset - this.start;
  if (from >= 0 && from < this.slice.length) return from;
  var file = io.file;
  if (offset >= file.size) return -1;
  try {
    var end = Math.min(file.size, offset + this.sliceBytes);
    this.slice = new Uint8Array(io.reader.readAsArrayBuffer(file.slice(offset, end)));
  } catch (error) {
    io.failed = io.failed || error;
    return -host.errno("EIO");
  }
  this.start = offset;
  if (io.onSlice) io.onSlice(offset);
  return 0;
};

// Copies up to size bytes of the file at offset into heap: the count, 0 at the end, or -EIO.
Window.prototype.copy = function (offset, heap, at, size) {
  var from = this.reach(offset);
  if (from < 0) return from === -1 ? 0 : from;
  var count = Math.min(size, this.slice.length - from);
  if (count <= 32) {
    // A header: a few bytes, copied without making a view for them.
    for (var i = 0; i < count; i++) heap[at + i] = this.slice[from + i];
  } else {
    heap.set(this.slice.subarray(from, from + count), at);
  }
  return count;
};

// Notes one read of a window's walk: its offset, what it asked, what it got, and how many whole
// report lines stood before it. A read that goes straight on from the one before, with no line
// between them, extends it: the pieces of one chunk's data make one entry. Each new entry keeps
// its first bytes too, for the map's hex and ASCII (none for skipped data: heap null).
function logRead(offset, requested, delivered, heap, at) {
  var log = io.reads;
  var last = log.length - 1;
  if (last >= 0 && log[last].lines === io.lines && log[last].delivered === log[last].requested &&
      log[last].offset + log[last].delivered === offset && delivered > 0) {
    log[last].requested += requested;
    log[last].delivered += delivered;
    return;
  }
  var kept = heap ? Math.max(0, Math.min(delivered, KEPT_BYTES)) : 0;
  log.push({ offset: offset, requested: requested, delivered: delivered, lines: io.lines,
    bytes: heap ? heap.slice(at, at + kept) : new Uint8Array(0) });
}

var host = {
  errno: function (name) { return errnos[name]; },
  open: function (path) {
    return path === io.file.name ? 3 : -host.errno("ENOENT");
  },
  read: function (fd, heap, at, size) {
    if (fd !== 3) return -host.errno("EBADF");
    var count = io.window.copy(io.position, heap, at, size);
    if (io.reads) logRead(io.position, size, count, heap, at);
    if (count > 0) io.position += count;
    return count;
  },
  // Data the walk skips: read on the file's first walk, so that a file that cannot be read whole
  // fails there, and the rest of the slice in hand consumed with it; on the walks again
  // (io.readWhole), which the first one vouches for, the rest of the file consumed at once.
  skip: function (fd, size) {
    if (fd !== 3) return { count: -host.errno("EBADF"), ahead: 0 };
    var available;
    if (io.readWhole) {
      available = Math.max(0, io.file.size - io.position);
    } else {
      var from = io.window.reach(io.position);
      if (from < 0) return { count: from === -1 ? 0 : from, ahead: 0 };
      available = io.window.slice.length - from;
    }
    var count = Math.min(size, available);
    if (io.reads) logRead(io.position, available, available, null, 0);
    io.position += available;
    return { count: count, ahead: available - count };
  },
  unskip: function (fd, bytes) {
    io.position -= bytes;
    var last = io.reads ? io.reads[io.reads.length - 1] : null;
    if (last) {
      last.requested -= bytes;
      last.delivered -= bytes;
    }
  },
  seek: function (fd, offset) {
    if (fd !== 3) return -host.errno("EBADF");
    io.position = offset;
    return offset;
  },
  readAt: function (offset, heap, at, size) {
    return io.headers.copy(offset, heap, at, size);
  },
  write: function (fd, bytes) {
    if (fd === 1) {
      if (io.out) io.out(bytes);
      if (io.reads) for (var i = bytes.indexOf(10); i >= 0; i = bytes.indexOf(10, i + 1)) io.lines++;
      return bytes.length;
    }
    if (fd === 2) {
      io.errors.push(bytes.slice());
      return bytes.length;
    }
    return -host.errno("EBADF");
  },
  close: function () { return 0; },
  // Standard output is a terminal for the walks that the page shows: the program then shows
  // text from the file as a terminal would. Into "Save" it is a file, and every byte is the file's.
  isTerminal: function (fd) { return fd === 1 && io.terminal; },
};

function joined(chunks) {
  var size = chunks.reduce(function (sum, chunk) { return sum + chunk.length; }, 0);
  var bytes = new Uint8Array(size);
  var at = 0;
  chunks.forEach(function (chunk) { bytes.set(chunk, at); at += chunk.length; });
  return bytes;
}

function beginIo(file, options) {
  io = { file: file, reader: new FileReaderSync(), window: new Window(SLICE_BYTES),
    headers: new Window(HEADER_SLICE_BYTES), position: 0, lines: 0, errors: [], out: null,
    reads: null, terminal: false, failed: null, onSlice: null, readWhole: false };
  Object.keys(options || {}).forEach(function (key) { io[key] = options[key]; });
}

// A zero-terminated copy of text in the module's memory, for the length of fn.
function withText(text, fn) {
  var bytes = new TextEncoder().encode(text);
  var at = module._malloc(bytes.length + 1);
  module.HEAPU8.set(bytes, at);
  module.HEAPU8[at + bytes.length] = 0;
  try { return fn(at); } finally { module._free(at); }
}

function data(which) {
  var at = module._quendal_page_data(which);
  return module.HEAPU8.subarray(at, at + module._quendal_page_size(which));
}

function json(which) { return JSON.parse(decoder.decode(data(which))); }

// What a terminal shows of bytes the program wrote on standard error: its own rule, line by line.
function asOnTerminal(bytes) {
  var lines = [];
  for (var start = 0; start < bytes.length;) {
    var end = bytes.indexOf(10, start);
    if (end < 0) end = bytes.length;
    var at = module._malloc(end - start + 1);
    module.HEAPU8.set(bytes.subarray(start, end), at);
    module.HEAPU8[at + end - start] = 0;
    module._quendal_make_printable(at);
    lines.push(module.UTF8ToString(at));
    module._free(at);
    start = end + 1;
  }
  return lines;
}

// Why a file could not be read in the middle of a walk, in words for the page.
function failure(error) {
  return "The file changed or could not be read while it was walked (" +
    (error.name || "error") + (error.message ? ": " + error.message : "") +
    "). Choose it again once it is whole.";
}

// ---- The report's shape ---------------------------------------------------------------------

// Lines before the first frame, and a frame's: from the program's own tables.
function headLines() { return facts.report.pathLines + facts.report.riff.lines + facts.report.format.lines; }
function frameLines() { return facts.report.frame.lines; }

// The walk's steps in a window from its read log: a step starts with a read after all the lines
// of the step before it were written (the fields of its header, then the position line and an
// empty one); the reads of a chunk's data come between its field lines and its position line.
// kinds: the kinds of the window's first steps ("riff", "format"), then frames.
function stepsOf(reads, kinds, firstFrame, lineCount) {
  var frameKind = { kind: "frame", header: facts.report.frame, countLine: true };
  var headers = { riff: { kind: "riff", header: facts.report.riff, countLine: false },
    format: { kind: "format", header: facts.report.format, countLine: false } };
  var steps = [];
  reads.forEach(function (read) {
    var current = steps[steps.length - 1];
    var delivered = Math.max(0, read.delivered);
    if (current && read.lines < current.firstLine + current.header.lines) {
      if (read.lines === current.firstLine) {
        current.headerEnd = Math.max(current.headerEnd, read.offset + delivered);
        current.headerBytes.push(read.bytes);
      }
      current.end = Math.max(current.end, read.offset + delivered);
      return;
    }
    var kind = headers[kinds[steps.length]] || frameKind;
    steps.push({ kind: kind.kind, header: kind.header, countLine: kind.countLine,
      start: read.offset, headerEnd: read.offset + delivered, end: read.offset + delivered,
      firstLine: read.lines, headerBytes: [read.bytes] });
  });
  // A header read that found the end of the file is no step; the RIFF header is always one.
  steps = steps.filter(function (step, index) {
    return (index === 0 && step.kind === "riff") || step.end > step.start;
  });
  var frame = firstFrame;
  var lastStepLine = lineCount;
  steps.forEach(function (step, index) {
    var next = steps[index + 1];
    step.lastLine = Math.min(next ? next.firstLine : lastStepLine, step.firstLine + step.header.lines);
    if (step.kind === "frame") step.frame = frame++;
    step.tooShort = step.kind === "riff" && step.headerEnd - step.start < step.header.bytes;
    var header = joined(step.headerBytes);
    step.headerBytes = header.subarray(0, step.header.bytes);
  });
  return steps;
}

// For every line of a window: its step's index in the window and the bytes [from, to) it shows.
function linesOfSteps(steps, lineCount) {
  var lineStep = new Int32Array(lineCount).fill(-1);
  var lineFrom = new Float64Array(lineCount);
  var lineTo = new Float64Array(lineCount);
  steps.forEach(function (step, index) {
    function header(from, to) {
      return [Math.min(step.start + from, step.headerEnd), Math.min(step.start + to, step.headerEnd)];
    }
    var ranges = [];
    if (step.tooShort) {
      ranges.push([step.start, step.headerEnd]); // the message of a header too short
    } else {
      if (step.countLine) ranges.push(header(0, step.header.bytes));
      step.header.fields.forEach(function (field) {
        if (field.label !== "") ranges.push(header(field.from, field.to));
      });
      ranges.push([step.start, step.end]); // the position line: the whole step
    }
    for (var line = step.firstLine; line < step.lastLine; line++) {
      var range = ranges[line - step.firstLine] || [step.start, step.start]; // an empty line
      lineStep[line] = index;
      lineFrom[line] = range[0];
      lineTo[line] = range[1];
    }
  });
  return { lineStep: lineStep, lineFrom: lineFrom, lineTo: lineTo };
}

// ---- Windows of the walk ----------------------------------------------------------------------

// Checkpoint `index` of the walk, by the module's names for its fields (readPos, frames,
// frameStart), and how many there are.
function checkpointAt(index) {
  var fields = facts.checkpointFields;
  var checkpoint = {};
  fields.forEach(function (name, i) { checkpoint[name] = hand.checkpoints[index * fields.length + i]; });
  return checkpoint;
}
function checkpointCount() { return hand.checkpoints.length / facts.checkpointFields.length; }

// The last checkpoint for which isBefore(checkpoint) holds, or null: the checkpoints are in the
// walk's order, and isBefore holds for a first run of them.
function lastCheckpoint(isBefore) {
  var low = 0;
  var high = checkpointCount() - 1;
  var best = null;
  while (low <= high) {
    var middle = (low + high) >> 1;
    var checkpoint = checkpointAt(middle);
    if (isBefore(checkpoint)) { best = checkpoint; low = middle + 1; } else high = middle - 1;
  }
  return best;
}

// The last checkpoint at or before frame `frame`, or null.
function checkpointAtOrBefore(frame) {
  return lastCheckpoint(function (checkpoint) { return checkpoint.frames <= frame; });
}

function withBytes(bytes, fn) {
  var at = module._malloc(bytes.length);
  module.HEAPU8.set(bytes, at);
  try { return fn(at); } finally { module._free(at); }
}

// The walk again, as a terminal shows it, from frame `from` (0: from the start of the file, with
// the path's line and the headers) for `frames` frames, or to its end when frames is -1: its lines,
// its steps, and every line's bytes. firstLine is the window's first line in the whole report,
// firstStep its first step (0 the RIFF header, 1 the format chunk, frame k step k + 1).
function walkWindow(from, frames) {
  var checkpoint = from >= 1 ? checkpointAtOrBefore(from - 1) : null;
  var taken = checkpoint ? checkpoint.frames : 0; // frames walked before this walk prints
  var most = frames < 0 ? -1 : (from === 0 ? frames : from - 1 - taken + frames);
  var header = new Uint8Array(facts.report.frame.bytes);
  var out = [];
  KEPT_BYTES = facts.report.format.bytes;
  beginIo(hand.file, { terminal: true, reads: [], readWhole: true,
    out: function (bytes) { out.push(bytes.slice()); } });
  if (checkpoint) {
    // The header of the checkpoint's frame, which a short header after it shows in part.
    header.set(new Uint8Array(io.reader.readAsArrayBuffer(
      hand.file.slice(checkpoint.frameStart, checkpoint.frameStart + header.length))));
  }
  var code = withText(hand.file.name, function (path) {
    return withBytes(header, function (at) {
      return module._quendal_page_walk_from(path, checkpoint ? checkpoint.readPos : -1, taken, at, most);
    });
  });
  if (io.failed) throw io.failed;
  var report = joined(out);
  var lines = [];
  for (var start = 0; start < report.length;) {
    var end = report.indexOf(10, start);
    if (end < 0) end = report.length;
    lines.push(decoder.decode(report.subarray(start, end)));
    start = end + 1;
  }
  var steps = stepsOf(io.reads, checkpoint ? [] : ["riff", "format"], taken + 1, lines.length);
  var mapped = linesOfSteps(steps, lines.length);
  // The window begins at frame `from`: what the walk took to get there goes.
  var drop = 0;
  if (from > 0) {
    drop = steps.findIndex(function (step) { return step.kind === "frame" && step.frame === from; });
    if (drop < 0) drop = steps.length;
  }
  var dropLines = from === 0 ? 0 : drop < steps.length ? steps[drop].firstLine : lines.length;
  var runLine = checkpoint ? headLines() + taken * frameLines() : 0;
  var runStep = checkpoint ? taken + 2 : 0;
  return {
    code: code,
    firstLine: runLine + dropLines,
    firstStep: runStep + drop,
    lines: lines.slice(dropLines),
    lineStep: Array.from(mapped.lineStep.subarray(dropLines), function (index) {
      return index < 0 ? -1 : index - drop;
    }),
    lineFrom: Array.from(mapped.lineFrom.subarray(dropLines)),
    lineTo: Array.from(mapped.lineTo.subarray(dropLines)),
    steps: steps.slice(drop).map(function (step) {
      return { kind: step.kind, frame: step.frame || 0, start: step.start, headerEnd: step.headerEnd,
        end: step.end, firstLine: runLine + step.firstLine, lastLine: runLine + step.lastLine,
        headerBytes: step.headerBytes, tooShort: step.tooShort };
    }),
    ended: frames < 0 || code !== 0,
  };
}

// The frames a window of report lines [from, to) needs, and that window.
function linesWindow(from, to) {
  var head = headLines();
  if (!hand.framesWalked || from < head) return walkWindow(0, Math.max(0, Math.ceil((to - head) / frameLines())));
  var first = Math.floor((from - head) / frameLines()) + 1;
  var last = Math.ceil((to - head) / frameLines());
  return walkWindow(first, last >= hand.walk.frames ? -1 : last - first + 1);
}

// The window of the map's steps [from, to): step 0 the RIFF header, step 1 the format chunk.
function stepsWindow(from, to) {
  if (from < 2) return walkWindow(0, Math.max(0, to - 2));
  return walkWindow(from - 1, to - 1 >= hand.walk.frames ? -1 : to - from);
}

// ---- Requests -----------------------------------------------------------------------------------

// Walks a chosen file and reads its layout: what the page shows first.
function open(file, id) {
  hand = { file: file, checkpoints: new Float64Array(0), walk: null };
  var started = performance.now();
  beginIo(file, { onSlice: function (offset) { postMessage({ type: "progress", id: id, position: offset }); } });
  var code = withText(file.name, function (path) { return module._quendal_page_walk(path, CHECKPOINT_FRAMES); });
  if (io.failed) throw io.failed;
  var errors = joined(io.errors);
  hand.walk = json(facts.data.walkJson);
  hand.code = code;
  hand.checkpoints = new Float64Array(data(facts.data.walkCheckpoints).slice().buffer);
  var walkMilliseconds = performance.now() - started;
  beginIo(file, {});
  var readError = module._quendal_page_inspect(file.size, SNAPSHOT_ITEMS);
  if (io.failed) throw io.failed;
  var inspection = readError === 0 ? json(facts.data.inspection) : null;
  var outside = data(facts.data.outside).slice();
  hand.framesWalked = hand.walk.headerEnds.length === 2;
  var head = walkWindow(0, Math.min(hand.walk.frames, 64));
  var lineCount = hand.framesWalked
    ? headLines() + hand.walk.frames * frameLines() + facts.report.closingLines : head.lines.length;
  var message = { type: "done", id: id, code: code, size: file.size, walk: hand.walk,
    errorLines: asOnTerminal(errors), hasErrors: errors.length > 0, inspection: inspection,
    readError: readError, outside: outside, lineCount: lineCount,
    stepCount: (hand.walk.headerEnds.length || 1) + hand.walk.frames, head: head,
    walkMilliseconds: walkMilliseconds };
  postMessage(message, [outside.buffer]);
}

// The whole report's bytes, as into a file, for "Save": in parts, so that no one copy of it need
// fit in memory.
function save(id) {
  var parts = [];
  var pending = [];
  var pendingBytes = 0;
  beginIo(hand.file, { readWhole: true, out: function (bytes) {
    pending.push(bytes.slice());
    pendingBytes += bytes.length;
    if (pendingBytes >= SAVE_PART_BYTES) {
      parts.push(new Blob(pending));
      pending = [];
      pendingBytes = 0;
    }
  } });
  withText(hand.file.name, function (path) { return module._quendal_page_walk(path, CHECKPOINT_FRAMES); });
  if (io.failed) throw io.failed;
  parts.push(new Blob(pending));
  postMessage({ type: "saved", id: id, blob: new Blob(parts, { type: "text/plain" }) });
}

// The chunks of the file in hand, [from, from + count).
function items(from, count) {
  beginIo(hand.file, {});
  var error = module._quendal_page_items(from, count);
  if (io.failed) throw io.failed;
  return error === 0 ? json(facts.data.items) : [];
}

// One file of a folder: its verdicts and counts, as quendal-layout's summary line has them.
function check(file) {
  beginIo(file, {});
  var error = module._quendal_page_inspect(file.size, 1 << 30);
  if (io.failed) return { unreadable: failure(io.failed) };
  if (error !== 0) return { unreadable: "cannot read (errno " + error + ")" };
  var found = json(facts.data.inspection);
  return { file: found.file, walk: found.walk };
}

// The index of the walk's step whose bytes hold offset (the step past the last for the rest of
// the file the walk did not read), found by walking from the checkpoint before it.
function stepAt(offset) {
  var frames = hand.walk.frames;
  if (!hand.framesWalked || offset >= hand.walk.readPos) {
    var head = walkWindow(0, 0);
    for (var i = 0; i < head.steps.length; i++) {
      if (offset < head.steps[i].end) return head.firstStep + i;
    }
    return hand.framesWalked ? frames + 2 : head.steps.length;
  }
  var before = lastCheckpoint(function (checkpoint) { return checkpoint.readPos <= offset; });
  var after = before ? before.frames : 0; // the frames before the window
  var window = walkWindow(after === 0 ? 0 : after + 1, CHECKPOINT_FRAMES + 1);
  for (var j = 0; j < window.steps.length; j++) {
    if (offset >= window.steps[j].start && offset < window.steps[j].end) return window.firstStep + j;
  }
  return -1;
}

var handlers = {
  stepAt: function (request) { postMessage({ type: "stepAt", id: request.id, step: stepAt(request.offset) }); },
  open: function (request) { open(request.file, request.id); },
  lines: function (request) {
    postMessage({ type: "lines", id: request.id, window: linesWindow(request.from, request.to) });
  },
  steps: function (request) {
    postMessage({ type: "steps", id: request.id, window: stepsWindow(request.from, request.to) });
  },
  items: function (request) {
    postMessage({ type: "items", id: request.id, from: request.from, items: items(request.from, request.count) });
  },
  save: function (request) { save(request.id); },
  folder: function (request) {
    var rows = [];
    request.files.forEach(function (file, index) {
      rows.push(Object.assign({ index: index }, check(file)));
      if (rows.length === 50 || index === request.files.length - 1) {
        postMessage({ type: "checked", id: request.id, rows: rows, done: index === request.files.length - 1 });
        rows = [];
      }
    });
    if (request.files.length === 0) postMessage({ type: "checked", id: request.id, rows: [], done: true });
  },
};

// A made-up walk of a few MiB when the worker starts, so that the browser has compiled the hot
// paths, its own and the module's, before the first file is chosen.
function warmUp() {
  var bytes = new Uint8Array(44 + 4 * 1024 * 1024);
  var view = new DataView(bytes.buffer);
  bytes.set([82, 73, 70, 70], 0); // RIFF
  view.setUint32(4, bytes.length - 8, true);
  bytes.set([87, 65, 86, 69, 102, 109, 116, 32], 8); // WAVEfmt
  view.setUint32(16, 16, true);
  bytes.set([100, 97, 116, 97], 36); // data
  view.setUint32(40, bytes.length - 44, true);
  open(new File([bytes], "warm-up.wav"), -1);
  hand = null;
}

var ready = createQuendal({ host: host }).then(function (made) {
  module = made;
  errnos = JSON.parse(module.UTF8ToString(module._quendal_errno_table()));
  facts = JSON.parse(module.UTF8ToString(module._quendal_page_facts()));
  var post = postMessage;
  postMessage = function () {}; // the warm-up's answers go nowhere
  try { warmUp(); } finally { postMessage = post; }
  postMessage({ type: "ready", facts: facts });
});
ready.catch(function (error) { console.log("the worker could not start: " + (error && error.stack || error)); });

self.onmessage = function (event) {
  var request = event.data;
  ready.then(function () {
    try {
      handlers[request.type](request);
    } catch (error) {
      postMessage({ type: "failed", id: request.id, request: request.type,
        message: io && io.failed ? failure(io.failed) : String(error && error.stack || error) });
    }
  }, function (error) {
    postMessage({ type: "failed", id: request.id, request: request.type,
      message: "The program could not start: " + error });
  });
};
