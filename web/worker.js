// SPDX-License-Identifier: MIT
// The page's worker, which follows the module's code in the same script: it walks one file off
// the page's main thread, then reads the file's declared layout with the same module (every walk
// is a run of its own). It is the host of host_library.js: it opens the one file by its name,
// reads it from the browser in large slices, never whole, keeps every byte the program writes,
// and logs every read the walk asks for. The page's map comes from that log and from the
// readers' own table of fields (quendal_report_layout), never from the report's text.
"use strict";

// The browser hands a file over at about half a gigabyte a second, with a cost for every slice
// asked: 16 MiB slices take a 256 MiB walk from 1.2 s (4 MiB) to about 0.8 s, at a memory cost
// that stays the same for every size of file.
var SLICE_BYTES = 16 * 1024 * 1024;
var HEADER_SLICE_BYTES = 64 * 1024; // the layout reader's, which reads a few bytes a chunk
var CLOSING_LINES = 2; // "last read pos=" and "return code=" end every report

var walk = null; // what the current walk has read and written
var modulePromise = null;
var errnos = null; // the C library's errno numbers by name, from the module (host_exports.cpp)

function joined(chunks) {
  var size = chunks.reduce(function (sum, chunk) { return sum + chunk.length; }, 0);
  var bytes = new Uint8Array(size);
  var at = 0;
  chunks.forEach(function (chunk) {
    bytes.set(chunk, at);
    at += chunk.length;
  });
  return bytes;
}

// A window on the file: the slice of it last read, so that reads near each other cost one read
// of the browser. The walk reads straight through in large slices; the layout reader jumps from
// chunk header to chunk header, and keeps small slices of its own so as not to evict the walk's.
function Window(sliceBytes) {
  this.sliceBytes = sliceBytes;
  this.slice = new Uint8Array(0);
  this.start = 0;
}

// Copies up to size bytes of the file at offset into heap; the count, 0 at the end, or -EIO when
// the browser could not read the file. Calls onSlice with the offset of each new slice.
Window.prototype.copy = function (offset, heap, at, size, onSlice) {
  var from = offset - this.start;
  if (from < 0 || from >= this.slice.length) {
    var file = walk.file;
    if (offset >= file.size) return 0;
    try {
      var end = Math.min(file.size, offset + this.sliceBytes);
      this.slice = new Uint8Array(walk.reader.readAsArrayBuffer(file.slice(offset, end)));
    } catch (error) {
      return -host.errno("EIO"); // moved, changed or unreadable
    }
    this.start = offset;
    from = 0;
    if (onSlice) onSlice(offset);
  }
  var count = Math.min(size, this.slice.length - from);
  heap.set(this.slice.subarray(from, from + count), at);
  return count;
};

function progress(offset) {
  postMessage({ type: "progress", position: offset });
}

// Notes one read of the walk: its offset, what it asked, what it got, and how many whole report
// lines stood before it. A read that goes straight on from the one before, with no line between
// them, extends it: the pieces of one chunk's data make one entry.
// Each new entry keeps its first bytes too (a header's, at most 24), for the map's hex and ASCII.
var KEPT_BYTES = 24;
function logRead(offset, requested, delivered, heap, at) {
  var log = walk.reads;
  var last = log.length - 5;
  if (last >= 0 && log[last + 3] === walk.lines && log[last + 2] === log[last + 1] &&
      log[last] + log[last + 2] === offset && delivered > 0) {
    log[last + 1] += requested;
    log[last + 2] += delivered;
    return;
  }
  var kept = Math.max(0, Math.min(delivered, KEPT_BYTES));
  if (walk.keptSize + kept > walk.kept.length) {
    var grown = new Uint8Array(Math.max(walk.kept.length * 2, walk.keptSize + kept));
    grown.set(walk.kept.subarray(0, walk.keptSize));
    walk.kept = grown;
  }
  walk.kept.set(heap.subarray(at, at + kept), walk.keptSize);
  log.push(offset, requested, delivered, walk.lines, walk.keptSize);
  walk.keptSize += kept;
}

var host = {
  errno: function (name) { return errnos[name]; },
  open: function (path) {
    return path === walk.file.name ? 3 : -host.errno("ENOENT");
  },
  read: function (fd, heap, at, size) {
    if (fd !== 3) return -host.errno("EBADF");
    var count = walk.window.copy(walk.position, heap, at, size, walk.onSlice);
    if (walk.logging) logRead(walk.position, size, count, heap, at);
    if (count > 0) walk.position += count;
    return count;
  },
  readAt: function (offset, heap, at, size) {
    return walk.headers.copy(offset, heap, at, size, null);
  },
  write: function (fd, bytes) {
    if (fd !== 1 && fd !== 2) return -host.errno("EBADF");
    walk.written[fd].push(bytes.slice());
    if (fd === 1) {
      for (var i = 0; i < bytes.length; i++) if (bytes[i] === 10) walk.lines++;
    }
    return bytes.length;
  },
  close: function () {
    return 0;
  },
  // Standard output is a terminal for the walk that the page shows: the program then shows text
  // from the file as a terminal would, and writes every line as it ends.
  isTerminal: function (fd) {
    return fd === 1 && walk.terminal;
  },
  // The layout reader's findings, kept in flat arrays: a file of many chunks has as many items.
  layoutItem: function (item) {
    var items = walk.layout.items;
    items.kind.push(item.kind);
    items.offset.push(item.offset);
    items.length.push(item.length);
    items.bytes.push(item.bytes);
    items.pastEnd.push(item.pastEnd);
    items.flags.push((item.padded ? 1 : 0) | (item.padMissing ? 2 : 0));
    items.id.push(item.id);
    items.type.push(item.type);
  },
  layoutStep: function (step) { if (!step.isChunk) walk.layout.outside.push(step.offset); },
  layoutVerdict: function (verdict) { walk.layout.verdict = verdict; },
};

// One run of the program on the file; the report's bytes and the messages.
function runWalk(module, file, terminal) {
  walk.terminal = terminal;
  walk.logging = terminal;
  walk.position = 0;
  walk.lines = 0;
  walk.written = { 1: [], 2: [] };
  var name = new TextEncoder().encode(file.name);
  var path = module._malloc(name.length + 1);
  module.HEAPU8.set(name, path);
  module.HEAPU8[path + name.length] = 0;
  var code = module._quendal_walk_file(path);
  module._free(path);
  return { code: code, report: joined(walk.written[1]), errors: joined(walk.written[2]),
    position: walk.position };
}

// The walk's steps from its reads: a step starts with a read after all the lines of the step
// before it were written (the fields of its header, then the position line and an empty one);
// the reads of a chunk's data come between its field lines and its position line.
function stepsOf(reads, kept, table, lineCount) {
  var kinds = [
    { kind: "riff", header: table.riff, countLine: false },
    { kind: "format", header: table.format, countLine: false },
  ];
  var frameKind = { kind: "frame", header: table.frame, countLine: true };
  function linesOf(kind) {
    var labelled = kind.header.fields.filter(function (field) { return field.label !== ""; });
    return (kind.countLine ? 1 : 0) + labelled.length + 2; // and the position line, an empty one
  }
  var steps = [];
  for (var i = 0; i < reads.length; i += 5) {
    var offset = reads[i];
    var delivered = Math.max(0, reads[i + 2]);
    var lines = reads[i + 3];
    var bytes = kept.subarray(reads[i + 4], reads[i + 4] + Math.min(delivered, KEPT_BYTES));
    var current = steps[steps.length - 1];
    if (current && lines < current.firstLine + current.lineCount) {
      if (lines === current.firstLine) {
        current.headerEnd = Math.max(current.headerEnd, offset + delivered);
        current.headerBytes.push(bytes);
      }
      current.end = Math.max(current.end, offset + delivered);
      continue;
    }
    var kind = kinds[steps.length] || frameKind;
    steps.push({ kind: kind.kind, header: kind.header, countLine: kind.countLine, start: offset,
      headerEnd: offset + delivered, end: offset + delivered, firstLine: lines,
      lineCount: linesOf(kind), headerBytes: [bytes] });
  }
  // A header read that found the end of the file is no step; the RIFF header is always one.
  steps = steps.filter(function (step, index) { return index === 0 || step.end > step.start; });
  var frame = 0;
  var lastStepLine = lineCount - CLOSING_LINES;
  steps.forEach(function (step, index) {
    var next = steps[index + 1];
    step.lastLine = Math.min(next ? next.firstLine : lastStepLine, lastStepLine, step.firstLine + step.lineCount);
    if (step.kind === "frame") step.frame = ++frame;
    step.label = step.kind === "riff" ? (step.headerEnd - step.start < table.riff.bytes ? "RIFF header, too short" : "RIFF header")
      : step.kind === "format" ? "format chunk" : "frame " + step.frame;
  });
  return steps;
}

// For every report line: its step (-1 for none) and the bytes it shows.
function linesOfSteps(steps, lineCount) {
  var lineStep = new Int32Array(lineCount).fill(-1);
  var lineFrom = new Float64Array(lineCount);
  var lineTo = new Float64Array(lineCount);
  steps.forEach(function (step, index) {
    // The bytes [from, to) of the header, as far as the read delivered them.
    function header(from, to) {
      return [Math.min(step.start + from, step.headerEnd), Math.min(step.start + to, step.headerEnd)];
    }
    var ranges = [];
    if (step.kind === "riff" && step.headerEnd - step.start < step.header.bytes) {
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

// What a terminal shows of bytes that are no report of the walk (the messages): the program's
// own rule, line by line.
function asOnTerminal(module, bytes) {
  var lines = [];
  var start = 0;
  while (start < bytes.length) {
    var end = bytes.indexOf(10, start);
    if (end < 0) end = bytes.length;
    var text = module._malloc(end - start + 1);
    module.HEAPU8.set(bytes.subarray(start, end), text);
    module.HEAPU8[text + end - start] = 0;
    module._quendal_make_printable(text);
    lines.push(module.UTF8ToString(text));
    module._free(text);
    start = end + 1;
  }
  return lines;
}

// What a walk of the file keeps while it runs.
function startWalk(file, onSlice) {
  walk = { file: file, onSlice: onSlice, reader: new FileReaderSync(), window: new Window(SLICE_BYTES),
    headers: new Window(HEADER_SLICE_BYTES),
    reads: [], kept: new Uint8Array(4096), keptSize: 0, layout: { items: { kind: [], offset: [], length: [],
      bytes: [], pastEnd: [], flags: [], id: [], type: [] }, outside: [], verdict: null } };
}

// A walk of a made-up file of a few MiB when the worker starts, so that the browser has
// compiled the walk's hot paths, its own and the module's, before the first file is chosen.
function warmUp(module) {
  var bytes = new Uint8Array(44 + 4 * 1024 * 1024);
  var view = new DataView(bytes.buffer);
  bytes.set([82, 73, 70, 70], 0); // RIFF
  view.setUint32(4, bytes.length - 8, true);
  bytes.set([87, 65, 86, 69, 102, 109, 116, 32], 8); // WAVEfmt
  view.setUint32(16, 16, true);
  bytes.set([100, 97, 116, 97], 36); // data
  view.setUint32(40, bytes.length - 44, true);
  var file = new File([bytes], "warm-up.wav");
  startWalk(file, null);
  runWalk(module, file, true);
  module._quendal_read_layout(file.size);
  walk = null;
}

function walkFile(module, file) {
  startWalk(file, progress);
  walk.started = performance.now();
  var started = walk.started;
  var shown = runWalk(module, file, true);
  var walkMilliseconds = performance.now() - started;
  var reads = walk.reads;
  // The report's own bytes, as into a file: the same as shown unless the terminal rule put a
  // '?' somewhere, which only a second walk can tell.
  var saved = shown.report.indexOf(63) < 0 ? shown : runWalk(module, file, false);
  var table = JSON.parse(module.UTF8ToString(module._quendal_report_layout()));
  // Where each line starts in the shown report, and one entry past the last for its end.
  var lineCount = 0;
  var report = shown.report;
  for (var i = 0; i < report.length; i++) if (report[i] === 10) lineCount++;
  var lineStarts = new Float64Array(lineCount + 1);
  for (var at = 0, line = 1; at < report.length; at++) if (report[at] === 10) lineStarts[line++] = at + 1;
  var steps = stepsOf(reads, walk.kept, table, lineCount);
  var mapped = linesOfSteps(steps, lineCount);
  // The format tag's name, beside its line.
  var notes = [];
  var format = steps[1];
  if (format && format.kind === "format" && format.headerEnd - format.start >= table.format.bytes) {
    var tagField = table.format.fields.filter(function (field) { return field.name === "format tag"; })[0];
    var tagBytes = new Uint8Array(walk.reader.readAsArrayBuffer(
      file.slice(format.start + tagField.from, format.start + tagField.to)));
    var tag = tagBytes[0] | tagBytes[1] << 8;
    var tagName = module.UTF8ToString(module._quendal_format_tag_name(tag));
    var labelled = table.format.fields.filter(function (field) { return field.label !== ""; });
    if (tagName) notes.push({ line: format.firstLine + labelled.indexOf(tagField), text: tagName });
  }
  // The file's own chunks beside the walk; a read that fails here leaves the layout out.
  walk.layout.error = module._quendal_read_layout(file.size);
  postMessage({
    type: "done",
    code: shown.code,
    position: shown.position,
    walkMilliseconds: walkMilliseconds,
    report: saved.report,
    errors: saved.errors,
    shown: saved === shown ? null : shown.report,
    lineStarts: lineStarts,
    errorLines: asOnTerminal(module, saved.errors),
    steps: steps.map(function (step) {
      var header = joined(step.headerBytes).subarray(0, step.header.bytes);
      return { kind: step.kind, label: step.label, start: step.start, headerEnd: step.headerEnd,
        end: step.end, firstLine: step.firstLine, lastLine: step.lastLine, fields: step.header.fields,
        headerBytes: header };
    }),
    lineStep: mapped.lineStep,
    lineFrom: mapped.lineFrom,
    lineTo: mapped.lineTo,
    notes: notes,
    layout: walk.layout,
  }, [saved.report.buffer, lineStarts.buffer, mapped.lineStep.buffer, mapped.lineFrom.buffer,
    mapped.lineTo.buffer].concat(saved === shown ? [] : [shown.report.buffer]));
  walk = null;
}

// The module is made when the worker starts, before any file is chosen.
modulePromise = createQuendal({ host: host });
modulePromise.then(function (module) {
  errnos = JSON.parse(module.UTF8ToString(module._quendal_errno_table()));
  warmUp(module);
  postMessage({ type: "ready" });
});
self.onmessage = function (event) {
  modulePromise.then(function (module) { walkFile(module, event.data.file); });
};
