// SPDX-License-Identifier: MIT
// The page: takes a file from the file button or a drop, walks it in a worker with the program's
// own code, and shows the report as a terminal would, its return code, its messages, the
// verdict of the layout reader, a map of the walk's steps and a list of the file's own chunks.
// The steps and which bytes each report line shows come from the worker, from the reads the walk
// made and the readers' own table of fields; nothing here reads the report's text. Long lists
// draw only the rows in view.
"use strict";
(function () {
  var MEANINGS = {
    "1": "the walk read the file to its end and reported it",
    "0": "the command line did not hold exactly one path",
    "-1": "the file could not be opened",
    "-2": "the RIFF header is short or not RIFF",
    "-3": "the format chunk is short or not \"fmt \"",
    "-4": "a read of the file failed: the report stops there",
    "-5": "the report could not be written",
  };
  var VERDICT_KINDS = ["follows", "leaves", "rejected"]; // the layout reader's verdict_kind
  var ITEM_KINDS = ["riff", "chunk", "after", "rest"];     // and its item_kind
  var PREVIEW_BYTES = 256;

  var workerUrl = URL.createObjectURL(new Blob([document.getElementById("worker-source").textContent],
    { type: "text/javascript" }));
  var $ = function (id) { return document.getElementById(id); };
  var worker = newWorker(); // ready, with the walk's module, before a file is chosen
  var walks = 0;       // walks started, so that a late answer of an earlier walk is ignored
  var current = null;  // what the shown walk found, and what is selected

  function formatBytes(count) {
    if (count < 1024) return count + " bytes";
    var units = ["KiB", "MiB", "GiB", "TiB"];
    var value = count;
    var unit = -1;
    do { value /= 1024; unit++; } while (value >= 1024 && unit < units.length - 1);
    return value.toFixed(1) + " " + units[unit];
  }
  function decimal(value) { return value.toLocaleString("en"); }
  function hex(value) { return "0x" + value.toString(16).toUpperCase(); }
  // A byte range in decimal, then in hex: "36–143 (0x24–0x8F)".
  function rangeText(start, end) {
    if (end <= start) return "none";
    return decimal(start) + "–" + decimal(end - 1) + " (" + hex(start) + "–" + hex(end - 1) + ")";
  }
  function setStatus(text) { $("status").textContent = text; }

  // ---- Lists that draw only what is in view --------------------------------------------------

  // A list of count rows of one height in a scrolling box: makeRow(index) builds a row. Tables
  // keep their rows in a tbody between two spacer rows; other lists place rows in a tall block.
  function VirtualList(box, body, rowHeight, makeRow, isTable) {
    this.box = box;
    this.body = body;
    this.rowHeight = rowHeight;
    this.makeRow = makeRow;
    this.isTable = isTable;
    this.count = 0;
    this.first = 0;
    this.last = 0;
    var list = this;
    box.addEventListener("scroll", function () { list.draw(false); }, { passive: true });
  }
  VirtualList.prototype.OVERSCAN = 40;
  VirtualList.prototype.reset = function (count) {
    this.count = count;
    this.box.scrollTop = 0;
    this.draw(true);
  };
  VirtualList.prototype.draw = function (always) {
    var visible = Math.ceil((this.box.clientHeight || 600) / this.rowHeight);
    var top = Math.floor(this.box.scrollTop / this.rowHeight) - this.offsetRows();
    var first = Math.max(0, top - this.OVERSCAN);
    var last = Math.min(this.count, top + visible + this.OVERSCAN);
    if (!always && first === this.first && last === this.last) return;
    this.first = first;
    this.last = last;
    var fragment = document.createDocumentFragment();
    for (var index = first; index < last; index++) fragment.appendChild(this.makeRow(index));
    this.body.textContent = "";
    if (this.isTable) {
      this.body.appendChild(spacer(first * this.rowHeight));
      this.body.appendChild(fragment);
      this.body.appendChild(spacer((this.count - last) * this.rowHeight));
    } else {
      this.body.style.height = this.count * this.rowHeight + "px";
      this.body.style.paddingTop = first * this.rowHeight + "px";
      this.body.appendChild(fragment);
    }
  };
  // Rows of the box above the list itself (a table's head).
  VirtualList.prototype.offsetRows = function () {
    return this.isTable ? 1 : 0;
  };
  // Scrolls so that the row is in view, and draws it.
  VirtualList.prototype.show = function (index) {
    var top = (index + this.offsetRows()) * this.rowHeight;
    if (top < this.box.scrollTop + this.rowHeight * this.offsetRows()) {
      this.box.scrollTop = top - this.rowHeight * this.offsetRows();
    } else if (top + this.rowHeight > this.box.scrollTop + this.box.clientHeight) {
      this.box.scrollTop = top + this.rowHeight - this.box.clientHeight;
    }
    this.draw(true);
  };
  VirtualList.prototype.redraw = function () { this.draw(true); };

  function spacer(height) {
    var row = document.createElement("tr");
    row.className = "spacer";
    row.setAttribute("aria-hidden", "true");
    row.style.height = height + "px";
    return row;
  }

  // ---- Bytes -----------------------------------------------------------------------------

  // The field of its header that a byte belongs to, or null.
  function fieldAt(step, offset) {
    var at = offset - step.start;
    for (var i = 0; i < step.fields.length; i++) {
      if (at >= step.fields[i].from && at < step.fields[i].to) return step.fields[i];
    }
    return null;
  }

  function isMarked(offset) {
    return current.marked && offset >= current.marked[0] && offset < current.marked[1];
  }

  // Hex and ASCII cells for bytes that start at offset; each byte named with its field.
  function byteCells(bytes, start, nameOf) {
    var hexCell = document.createElement("td");
    hexCell.className = "hex";
    var asciiCell = document.createElement("td");
    asciiCell.className = "ascii";
    Array.prototype.forEach.call(bytes, function (value, index) {
      var offset = start + index;
      var name = nameOf ? nameOf(offset) : "";
      var byte = document.createElement("span");
      byte.className = "byte";
      byte.dataset.offset = String(offset);
      byte.textContent = (value < 16 ? "0" : "") + value.toString(16);
      var glyph = document.createElement("span");
      glyph.className = "char";
      glyph.dataset.offset = String(offset);
      glyph.textContent = value >= 0x20 && value < 0x7f ? String.fromCharCode(value) : ".";
      if (name) {
        byte.title = name + ", byte " + decimal(offset) + " (" + hex(offset) + ")";
        glyph.title = byte.title;
      }
      if (isMarked(offset)) {
        byte.classList.add("marked");
        glyph.classList.add("marked");
      }
      hexCell.appendChild(byte);
      hexCell.appendChild(document.createTextNode(" "));
      asciiCell.appendChild(glyph);
    });
    return [hexCell, asciiCell];
  }

  // ---- The report --------------------------------------------------------------------------

  var decoder = new TextDecoder();
  // A line of the report as the terminal walk printed it, without its line feed.
  function lineText(index) {
    return decoder.decode(current.shown.subarray(current.lineStarts[index], current.lineStarts[index + 1] - 1));
  }

  var reportList = new VirtualList($("report"), $("report-lines"), 24, function (index) {
    var line = document.createElement("div");
    line.className = "line";
    line.id = "line-" + index;
    line.setAttribute("role", "option");
    line.dataset.index = String(index);
    line.textContent = lineText(index);
    var note = current.notes[index];
    if (note) line.dataset.note = note; // beside the line, never in its text
    var selected = current.selectedLine === index;
    line.setAttribute("aria-selected", selected ? "true" : "false");
    if (selected) line.classList.add("selected");
    if (current.linkedStep >= 0 && current.lineStep[index] === current.linkedStep) line.classList.add("linked");
    return line;
  }, false);

  // ---- The map: the walk's steps -----------------------------------------------------------

  var mapList = new VirtualList($("map-box"), $("map").tBodies[0], 36, function (index) {
    var step = current.steps[index];
    var row = document.createElement("tr");
    row.id = "step-" + index;
    row.dataset.step = String(index);
    row.tabIndex = index === current.focusStep ? 0 : -1;
    if (current.outside[step.start] && step.kind === "frame") row.classList.add("outside");
    if (current.selectedStep === index) row.classList.add("selected");
    var label = document.createElement("th");
    label.scope = "row";
    label.textContent = step.label;
    var range = document.createElement("td");
    range.className = "range";
    range.textContent = rangeText(step.start, step.end);
    var cells = step.kind === "rest" ? [restCell(step), document.createElement("td")]
      : byteCells(step.headerBytes, step.start, function (offset) {
        var field = fieldAt(step, offset);
        return field ? field.name : "";
      });
    var skipped = step.end - step.headerEnd;
    if (skipped > 0) {
      var more = document.createElement("button");
      more.type = "button";
      more.className = "peek";
      more.dataset.start = String(step.headerEnd);
      more.dataset.end = String(step.end);
      more.textContent = "+" + decimal(skipped);
      more.title = decimal(skipped) + " bytes skipped by reading: show the first " + PREVIEW_BYTES;
      cells[0].appendChild(more);
    }
    var refs = document.createElement("td");
    refs.className = "lines";
    refs.textContent = step.lastLine > step.firstLine
      ? "lines " + (step.firstLine + 1) + "–" + step.lastLine : "";
    row.append(label, range, cells[0], cells[1], refs);
    return row;
  }, true);

  function restCell(step) {
    var cell = document.createElement("td");
    cell.className = "hex";
    cell.textContent = decimal(step.end - step.start) + " bytes the walk did not read";
    return cell;
  }

  // ---- The file's own chunks ---------------------------------------------------------------

  // The declared item at index of the layout reader's flat arrays, as a row of the list.
  function layoutRow(items, index, size) {
    var item = { kind: items.kind[index], offset: items.offset[index], length: items.length[index],
      bytes: items.bytes[index], pastEnd: items.pastEnd[index], padded: (items.flags[index] & 1) !== 0,
      padMissing: (items.flags[index] & 2) !== 0, id: items.id[index], type: items.type[index] };
    var kind = ITEM_KINDS[item.kind];
    var end = kind === "riff" ? 12
      : kind === "chunk" ? Math.min(size, item.offset + 8 + item.length + (item.padded ? 1 : 0))
      : item.offset + item.bytes;
    var label = kind === "riff" ? "RIFF header " + item.id
      : kind === "chunk" ? item.id
      : kind === "after" ? "after the RIFF chunk" : "too few for a header";
    var notes = [];
    if (kind === "riff") notes.push("length " + decimal(item.length), "form type " + item.type);
    if (kind === "chunk") {
      notes.push("length " + decimal(item.length));
      if (item.type) notes.push("list type " + item.type);
      if (item.padded && !item.padMissing && item.pastEnd === 0) notes.push("a pad byte");
      if (item.padMissing) notes.push("its pad byte is missing");
      if (item.pastEnd > 0) notes.push("runs " + decimal(item.pastEnd) + " bytes past the end");
    }
    if (kind === "after" || kind === "rest") notes.push(decimal(item.bytes) + " bytes");
    return { label: label, start: item.offset, end: end, notes: notes.join(", ") };
  }

  function layoutRowAt(index) { return layoutRow(current.items, index, current.file.size); }

  var layoutList = new VirtualList($("layout-box"), $("layout").tBodies[0], 36, function (index) {
    var row = layoutRowAt(index);
    var element = document.createElement("tr");
    element.id = "chunk-" + index;
    element.dataset.chunk = String(index);
    element.tabIndex = index === current.focusChunk ? 0 : -1;
    if (current.selectedChunk === index) element.classList.add("selected");
    var label = document.createElement("th");
    label.scope = "row";
    label.textContent = row.label;
    var range = document.createElement("td");
    range.className = "range";
    range.textContent = rangeText(row.start, row.end);
    var notes = document.createElement("td");
    notes.textContent = row.notes;
    element.append(label, range, notes);
    return element;
  }, true);

  // ---- A walk ------------------------------------------------------------------------------

  // A worker that makes the walk's module at once, and says so on the page when it is ready.
  function newWorker() {
    var made = new Worker(workerUrl);
    made.onmessage = function (event) {
      if (event.data.type === "ready") document.body.dataset.ready = "true";
    };
    return made;
  }

  function walk(file, started) {
    var number = ++walks;
    if (!worker) worker = newWorker();
    else if (current && current.walking) {
      worker.terminate(); // a walk in progress gives way to the new choice
      worker = newWorker();
    }
    current = { walking: true };
    $("result").hidden = true;
    $("progress").max = Math.max(file.size, 1);
    $("progress").value = 0;
    $("progress-text").textContent = "0 of " + formatBytes(file.size);
    $("progress-row").hidden = false;
    setStatus("Walking " + file.name + " (" + formatBytes(file.size) + ")…");
    worker.onmessage = function (event) {
      if (number !== walks) return;
      var message = event.data;
      if (message.type === "ready") return;
      if (message.type === "progress") {
        $("progress").value = message.position;
        $("progress-text").textContent = formatBytes(message.position) + " of " + formatBytes(file.size);
        return;
      }
      $("progress-row").hidden = true;
      show(file, message, started);
    };
    worker.onerror = function (event) {
      if (number !== walks) return;
      current.walking = false;
      $("progress-row").hidden = true;
      setStatus("The walk could not run: " + (event.message || "an error in the worker"));
      worker.terminate();
      worker = null;
    };
    worker.postMessage({ file: file });
  }

  function show(file, message, started) {
    var code = message.code;
    var steps = message.steps;
    var last = steps.length ? steps[steps.length - 1].end : 0;
    if (last < file.size) {
      steps.push({ kind: "rest", label: "not walked", start: last, headerEnd: last, end: file.size,
        firstLine: 0, lastLine: 0, fields: [], headerBytes: new Uint8Array(0) });
    }
    var outside = {};
    message.layout.outside.forEach(function (offset) { outside[offset] = true; });
    var notes = {};
    message.notes.forEach(function (note) { notes[note.line] = note.text; });
    current = { walking: false, file: file, report: message.report,
      shown: message.shown || message.report, lineStarts: message.lineStarts,
      lineCount: message.lineStarts.length - 1, steps: steps, lineStep: message.lineStep,
      lineFrom: message.lineFrom, lineTo: message.lineTo, notes: notes, outside: outside,
      items: message.layout.items, itemCount: message.layout.items.kind.length, marked: null,
      selectedLine: -1, selectedStep: -1, selectedChunk: -1, linkedStep: -1, focusStep: 0,
      focusChunk: 0 };
    showVerdict(message.layout);
    $("outcome").textContent = "return code=" + code + ": " + (MEANINGS[String(code)] || "unknown");
    $("outcome").className = code === 1 ? "" : "failed";
    $("outcome").dataset.code = String(code);
    $("errors").textContent = message.errorLines.join("\n");
    $("errors-box").hidden = message.errors.length === 0;
    $("selection").textContent = "";
    closePeek();
    $("report").removeAttribute("aria-activedescendant");
    $("result").hidden = false;
    reportList.reset(current.lineCount);
    mapList.reset(steps.length);
    layoutList.reset(current.itemCount);
    // From the choice of the file to the report and map painted on the page.
    requestAnimationFrame(function () {
      setTimeout(function () {
        var milliseconds = performance.now() - started;
        $("status").dataset.milliseconds = milliseconds.toFixed(1);
        setStatus("Walked " + file.name + " in " + (milliseconds / 1000).toFixed(2) + " s: return code " +
          code + ".");
        document.body.dataset.walks = String(walks);
        document.dispatchEvent(new CustomEvent("quendal-painted", { detail: { milliseconds: milliseconds } }));
      }, 0);
    });
  }

  // The verdict first, in the layout reader's own words.
  function showVerdict(layout) {
    var verdict = $("verdict");
    if (layout.error !== 0 || !layout.verdict) {
      verdict.textContent = "The file's own chunks could not be read.";
      verdict.className = "rejected";
      return;
    }
    var text = layout.verdict.words;
    verdict.textContent = text.charAt(0).toUpperCase() + text.slice(1) + ".";
    verdict.className = VERDICT_KINDS[layout.verdict.kind];
    verdict.dataset.kind = VERDICT_KINDS[layout.verdict.kind];
    verdict.dataset.offset = String(layout.verdict.offset);
  }

  // ---- Selection ---------------------------------------------------------------------------

  function redrawAll() {
    reportList.redraw();
    mapList.redraw();
    layoutList.redraw();
  }

  // Scrolls the first marked byte into view, in the map's own box (which scrolls sideways on a
  // phone) and in the page.
  function showMarked() {
    var byte = document.querySelector("#map .byte.marked");
    if (byte) byte.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  function stepIndexAt(offset) {
    var steps = current.steps;
    var low = 0;
    var high = steps.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (steps[middle].start <= offset) low = middle; else high = middle - 1;
    }
    return low;
  }

  // What is selected: a line, a step, a chunk, the step whose lines are linked, the marked bytes.
  function select(choice) {
    current.selectedLine = choice.line === undefined ? -1 : choice.line;
    current.selectedStep = choice.step === undefined ? -1 : choice.step;
    current.selectedChunk = choice.chunk === undefined ? -1 : choice.chunk;
    current.linkedStep = choice.linked === undefined ? -1 : choice.linked;
    current.marked = choice.marked || null;
  }

  function selectLine(index, scroll) {
    if (!current || !current.lineStarts || index < 0 || index >= current.lineCount) return;
    var stepIndex = current.lineStep[index];
    var from = current.lineFrom[index];
    var to = current.lineTo[index];
    select({ line: index, step: stepIndex, marked: stepIndex >= 0 && to > from ? [from, to] : null });
    if (scroll) reportList.show(index); else reportList.redraw();
    $("report").setAttribute("aria-activedescendant", "line-" + index);
    if (stepIndex >= 0) {
      current.focusStep = stepIndex;
      mapList.show(stepIndex);
      var step = current.steps[stepIndex];
      // A line that shows one field names it; a line of the whole step does not.
      var field = to > from ? fieldAt(step, from) : null;
      var named = field && field === fieldAt(step, to - 1) ? ", the " + field.name : "";
      $("selection").textContent = current.marked
        ? "Line " + (index + 1) + ": bytes " + rangeText(from, to) + named + "."
        : "Line " + (index + 1) + ": no bytes of the file.";
      showMarked();
    } else {
      mapList.redraw();
      $("selection").textContent = "Line " + (index + 1) + ": no bytes of the file.";
    }
    layoutList.redraw();
  }

  function selectStep(stepIndex, focus) {
    if (!current || !current.steps) return;
    var step = current.steps[stepIndex];
    select({ step: stepIndex, linked: stepIndex, marked: [step.start, step.end] });
    current.focusStep = stepIndex;
    if (step.lastLine > step.firstLine) reportList.show(step.firstLine); else reportList.redraw();
    mapList.show(stepIndex);
    layoutList.redraw();
    $("selection").textContent = step.label + ": bytes " + rangeText(step.start, step.end) + ".";
    var row = $("step-" + stepIndex);
    if (row && focus) row.focus();
    showMarked();
  }

  // A declared chunk's bytes, marked wherever the page shows them.
  function selectChunk(index, focus) {
    if (!current || !current.items) return;
    var row = layoutRowAt(index);
    select({ chunk: index, marked: [row.start, row.end] });
    current.focusChunk = index;
    layoutList.show(index);
    mapList.show(stepIndexAt(row.start));
    reportList.redraw();
    $("selection").textContent = row.label + ": bytes " + rangeText(row.start, row.end) + ".";
    var element = $("chunk-" + index);
    if (element && focus) element.focus();
    showMarked();
  }

  // A header byte: its field, marked and named, and the line that shows it selected.
  function selectByte(stepIndex, offset) {
    var step = current.steps[stepIndex];
    var field = fieldAt(step, offset);
    if (!field) {
      selectStep(stepIndex, false);
      return;
    }
    var from = step.start + field.from;
    var to = Math.min(step.start + field.to, step.headerEnd);
    for (var line = step.firstLine; line < step.lastLine; line++) {
      if (current.lineFrom[line] === from && current.lineTo[line] === to) {
        selectLine(line, true);
        return;
      }
    }
    // A field no line shows (the average bytes per second).
    select({ step: stepIndex, marked: [from, to] });
    redrawAll();
    $("selection").textContent = step.label + ": bytes " + rangeText(from, to) + ", the " + field.name +
      ", which no line shows.";
  }

  // The first bytes of a skipped range, read from the file now and not kept.
  function peek(start, end) {
    var stop = Math.min(end, start + PREVIEW_BYTES);
    current.file.slice(start, stop).arrayBuffer().then(function (buffer) {
      var bytes = new Uint8Array(buffer);
      var table = $("peek-bytes");
      table.textContent = "";
      for (var at = 0; at < bytes.length; at += 16) {
        var row = document.createElement("tr");
        var offset = document.createElement("th");
        offset.scope = "row";
        offset.textContent = hex(start + at) + " " + decimal(start + at);
        var cells = byteCells(bytes.subarray(at, at + 16), start + at, null);
        row.append(offset, cells[0], cells[1]);
        table.appendChild(row);
      }
      $("peek-heading").textContent = "Bytes " + rangeText(start, stop) + " of " + rangeText(start, end) +
        ", skipped by the walk";
      $("peek").hidden = false;
    });
  }
  function closePeek() {
    $("peek").hidden = true;
    $("peek-bytes").textContent = "";
  }

  // ---- Events ------------------------------------------------------------------------------

  $("report").addEventListener("click", function (event) {
    var line = event.target.closest(".line");
    if (line) selectLine(Number(line.dataset.index), false);
  });
  $("report").addEventListener("keydown", function (event) {
    if (!current || !current.lineStarts) return;
    var index = current.selectedLine;
    var last = current.lineCount - 1;
    var page = Math.max(1, Math.floor($("report").clientHeight / 24) - 1);
    var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: last, PageDown: index + page,
      PageUp: index - page }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    selectLine(Math.max(0, Math.min(last, next)), true);
  });
  function listKeys(table, attribute, count, select) {
    table.addEventListener("keydown", function (event) {
      var row = event.target.closest("tbody tr");
      if (!row || !current) return;
      var index = Number(row.dataset[attribute]);
      var rows = count();
      var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: rows - 1, Enter: index, " ": index }[event.key];
      if (next === undefined) return;
      event.preventDefault();
      select(Math.max(0, Math.min(rows - 1, next)), true);
    });
  }
  $("map").addEventListener("click", function (event) {
    var button = event.target.closest("button.peek");
    if (button) {
      peek(Number(button.dataset.start), Number(button.dataset.end));
      return;
    }
    var row = event.target.closest("tbody tr[data-step]");
    if (!row) return;
    var byte = event.target.closest(".byte, .char");
    if (byte) selectByte(Number(row.dataset.step), Number(byte.dataset.offset));
    else selectStep(Number(row.dataset.step), false);
  });
  listKeys($("map"), "step", function () { return current.steps.length; }, selectStep);
  $("layout").addEventListener("click", function (event) {
    var row = event.target.closest("tbody tr[data-chunk]");
    if (row) selectChunk(Number(row.dataset.chunk), false);
  });
  listKeys($("layout"), "chunk", function () { return current.itemCount; }, selectChunk);
  $("peek-close").addEventListener("click", closePeek);

  // Every choice walks, the same file again too: the input forgets its file once taken.
  $("file-input").addEventListener("change", function () {
    var started = performance.now();
    if (this.files.length > 0) walk(this.files[0], started);
    this.value = "";
  });
  $("cancel").addEventListener("click", function () {
    if (!current || !current.walking) return;
    worker.terminate();
    worker = newWorker();
    walks++;
    if (current) current.walking = false;
    $("progress-row").hidden = true;
    setStatus("Cancelled.");
  });
  $("save").addEventListener("click", function () {
    if (!current || !current.report) return;
    var link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([current.report], { type: "text/plain" }));
    link.download = current.file.name + ".quendal.txt";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  });
  document.addEventListener("dragover", function (event) {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", function (event) {
    if (event.target === document.documentElement || event.relatedTarget === null) {
      document.body.classList.remove("dragging");
    }
  });
  document.addEventListener("drop", function (event) {
    var started = performance.now();
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length > 0) walk(event.dataTransfer.files[0], started);
  });
  window.addEventListener("resize", function () { if (current && current.lineStarts) redrawAll(); });
})();
