// SPDX-License-Identifier: MIT
// The page's worker, which follows the module's code in the same script: it walks one file off
// the page's main thread, then reads the file's declared layout with the same module. It is the
// host of host_library.js: it opens the one file by its name, reads it from the browser in large
// slices, never whole, and keeps every byte the program writes.
"use strict";

// The browser hands a file over at about half a gigabyte a second, with a cost for every slice
// asked: 16 MiB slices take a 256 MiB walk from 1.2 s (4 MiB) to about 0.8 s, at a memory cost
// that stays the same for every size of file.
var SLICE_BYTES = 16 * 1024 * 1024;
var ENOENT = 44;
var EBADF = 8;
var EIO = 29;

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

// What a terminal shows of the report: the program's own rule (make_printable), line by line.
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
    var shown = module.HEAPU8.indexOf(0, text);
    lines.push(module.HEAPU8.slice(text, shown));
    module._free(text);
    start = end + 1;
  }
  var decoder = new TextDecoder();
  return lines.map(function (line) { return decoder.decode(line); });
}

self.onmessage = function (event) {
  var file = event.data.file;
  var reader = new FileReaderSync();
  var slice = new Uint8Array(0);
  var sliceStart = 0;
  var position = 0;
  var written = { 1: [], 2: [] };
  var layout = { items: [], steps: [], verdict: null };

  // Copies up to size bytes of the file at offset into heap, through the slice that holds them;
  // the count, 0 at the end, or -EIO when the browser could not read the file.
  function copyAt(offset, heap, at, size, reportProgress) {
    if (offset >= file.size) return 0;
    if (offset < sliceStart || offset >= sliceStart + slice.length) {
      try {
        var end = Math.min(file.size, offset + SLICE_BYTES);
        slice = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, end)));
      } catch (error) {
        return -EIO; // moved, changed or unreadable
      }
      sliceStart = offset;
      if (reportProgress) postMessage({ type: "progress", position: offset });
    }
    var count = Math.min(size, sliceStart + slice.length - offset);
    var from = offset - sliceStart;
    heap.set(slice.subarray(from, from + count), at);
    return count;
  }

  var host = {
    open: function (path) {
      return path === file.name ? 3 : -ENOENT;
    },
    read: function (fd, heap, at, size) {
      if (fd !== 3) return -EBADF;
      var count = copyAt(position, heap, at, size, true);
      if (count > 0) position += count;
      return count;
    },
    readAt: function (offset, heap, at, size) {
      return copyAt(offset, heap, at, size, false);
    },
    layoutItem: function (item) { layout.items.push(item); },
    layoutStep: function (step) { layout.steps.push(step); },
    layoutVerdict: function (verdict) { layout.verdict = verdict; },
    write: function (fd, bytes) {
      if (!written[fd]) return -EBADF;
      written[fd].push(bytes.slice());
      return bytes.length;
    },
    close: function () {
      return 0;
    },
    isTerminal: function () {
      return false; // the report's exact bytes, as into a pipe; the page shows them as a terminal
    },
  };
  createQuendal({ host: host }).then(function (module) {
    var name = new TextEncoder().encode(file.name);
    var path = module._malloc(name.length + 1);
    module.HEAPU8.set(name, path);
    module.HEAPU8[path + name.length] = 0;
    var started = performance.now();
    var code = module._quendal_walk_file(path);
    var walkMilliseconds = performance.now() - started;
    var walkedTo = position;
    // The file's own chunks beside the walk; a read that fails here leaves the layout out.
    layout.error = module._quendal_read_layout(file.size);
    var report = joined(written[1]);
    var errors = joined(written[2]);
    postMessage({
      type: "done",
      code: code,
      position: walkedTo,
      layout: layout,
      walkMilliseconds: walkMilliseconds,
      report: report,
      errors: errors,
      reportLines: asOnTerminal(module, report),
      errorLines: asOnTerminal(module, errors),
    }, [report.buffer, errors.buffer]);
  });
};
