// SPDX-License-Identifier: MIT
// The page: takes a file from the file button or a drop, walks it in a worker with the program's
// own code, and shows the report as a terminal would, its return code, its messages, and a map
// of the file's bytes drawn from the report's positions. The walk is never redone here.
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
  var MAX_ROWS = 2000; // rows of the map drawn; the report is always whole

  var workerUrl = URL.createObjectURL(new Blob([document.getElementById("worker-source").textContent],
    { type: "text/javascript" }));
  var $ = function (id) { return document.getElementById(id); };
  var worker = null;
  var current = null; // { file, report (bytes), rows, lineRow, lineRange }

  function formatBytes(count) {
    if (count < 1024) return count + " bytes";
    var units = ["KiB", "MiB", "GiB", "TiB"];
    var value = count;
    var unit = -1;
    do { value /= 1024; unit++; } while (value >= 1024 && unit < units.length - 1);
    return value.toFixed(1) + " " + units[unit];
  }

  function setStatus(text) { $("status").textContent = text; }

  function walk(file) {
    if (worker) worker.terminate();
    $("result").hidden = true;
    $("progress").max = Math.max(file.size, 1);
    $("progress").value = 0;
    $("progress-text").textContent = "0 of " + formatBytes(file.size);
    $("progress-row").hidden = false;
    setStatus("Walking " + file.name + " (" + formatBytes(file.size) + ")…");
    var started = performance.now();
    worker = new Worker(workerUrl);
    worker.onmessage = function (event) {
      var message = event.data;
      if (message.type === "progress") {
        $("progress").value = message.position;
        $("progress-text").textContent = formatBytes(message.position) + " of " + formatBytes(file.size);
        return;
      }
      worker.terminate();
      worker = null;
      $("progress").value = $("progress").max;
      $("progress-text").textContent = formatBytes(message.position) + " of " + formatBytes(file.size);
      $("progress-row").hidden = true;
      show(file, message, started);
    };
    worker.onerror = function (event) {
      $("progress-row").hidden = true;
      setStatus("The walk could not run: " + (event.message || "an error in the worker"));
    };
    worker.postMessage({ file: file });
  }

  function show(file, message, started) {
    var code = message.code;
    showVerdict(message.layout);
    $("outcome").textContent = "return code=" + code + ": " + (MEANINGS[String(code)] || "unknown");
    $("outcome").className = code === 1 ? "" : "failed";
    $("outcome").dataset.code = String(code);
    $("errors").textContent = message.errorLines.join("\n");
    $("errors-box").hidden = message.errors.length === 0;
    current = { file: file, report: message.report, lines: message.reportLines };
    renderReport(message.reportLines);
    Promise.all([buildMap(file, message.reportLines), buildLayout(file, message.layout)]).then(function () {
      markOutside(message.layout);
      $("result").hidden = false;
      // From the choice of the file to the report and map on the page.
      var milliseconds = performance.now() - started;
      $("status").dataset.milliseconds = milliseconds.toFixed(1);
      setStatus("Walked " + file.name + " in " + (milliseconds / 1000).toFixed(2) + " s: return code " +
        code + ".");
    });
  }

  function renderReport(lines) {
    var box = $("report");
    box.textContent = "";
    box.removeAttribute("aria-activedescendant");
    var fragment = document.createDocumentFragment();
    lines.forEach(function (text, index) {
      var line = document.createElement("span");
      line.className = "line";
      line.id = "line-" + index;
      line.setAttribute("role", "option");
      line.setAttribute("aria-selected", "false");
      line.dataset.index = String(index);
      line.textContent = text;
      fragment.appendChild(line);
    });
    box.appendChild(fragment);
  }

  // The steps of the walk, from the report's lines and positions: each with its byte range, the
  // lines it became, and for each line the bytes it shows.
  function stepsOf(lines, size) {
    var steps = [];
    var step = null;
    var position = 0;
    function begin(kind, label, start, headerSize) {
      step = { kind: kind, label: label, start: start, end: Math.min(size, start + headerSize),
        headerSize: headerSize, lines: [], fields: {} };
      steps.push(step);
    }
    function field(index, from, to) {
      step.lines.push(index);
      step.fields[index] = [step.start + from, step.start + to];
    }
    function readPos(text) { return Number(/read pos=(\d+)/.exec(text)[1]); }
    lines.forEach(function (text, index) {
      if (/^Kennung: {5}/.test(text)) { begin("riff", "RIFF header", 0, 12); field(index, 0, 4); }
      else if (/^ERROR: cannot read header of main chunk/.test(text)) {
        begin("riff", "RIFF header, too short", 0, 12); field(index, 0, Math.min(size, 12));
      }
      else if (/^Laenge: {6}/.test(text)) field(index, 4, 8);
      else if (/^Typ: /.test(text)) field(index, 8, 12);
      else if (/^after main chunk/.test(text)) { position = readPos(text); field(index, 0, 12); }
      else if (/^Sub-Kennung: /.test(text)) { begin("format", "format chunk", 12, 24); field(index, 0, 4); }
      else if (/^Sub-Laenge: /.test(text)) field(index, 4, 8);
      else if (/^Format: /.test(text)) field(index, 8, 10);
      else if (/^Kanaele: /.test(text)) field(index, 10, 12);
      else if (/^Sample-Freq: /.test(text)) field(index, 12, 16);
      else if (/^Bytes\/Sample:/.test(text)) field(index, 20, 22);
      else if (/^Bits\/Sample: /.test(text)) field(index, 22, 24);
      else if (/^after format chunk/.test(text)) { position = readPos(text); field(index, 0, 24); }
      else if (/^frame count=/.test(text)) {
        begin("frame", "frame " + text.slice(12), position, 8);
        field(index, 0, 8);
      }
      else if (/^Kennung: \S/.test(text) && step && step.kind === "frame") field(index, 0, 4);
      else if (/^Laenge: {2}\S/.test(text) && step && step.kind === "frame") field(index, 4, 8);
      else if (/^after frame=/.test(text)) {
        var end = readPos(text);
        step.end = end;
        step.skipped = Math.max(0, end - step.start - 8);
        field(index, 0, end - step.start);
        position = end;
      }
      else if (text === "" && step) step.lines.push(index);
    });
    // What the walk never read.
    var last = /^last read pos=(\d+)/;
    lines.forEach(function (text) { if (last.test(text)) position = Number(last.exec(text)[1]); });
    var covered = steps.length ? steps[steps.length - 1].end : 0;
    if (covered < size) {
      steps.push({ kind: "rest", label: "not walked", start: Math.max(covered, position), end: size,
        headerSize: 0, lines: [], fields: {} });
    }
    return steps;
  }

  function hexRow(bytes, start) {
    var cell = document.createElement("td");
    cell.className = "hex";
    Array.prototype.forEach.call(bytes, function (value, offset) {
      var span = document.createElement("span");
      span.className = "byte";
      span.dataset.offset = String(start + offset);
      span.textContent = (value < 16 ? "0" : "") + value.toString(16);
      cell.appendChild(span);
      cell.appendChild(document.createTextNode(" "));
    });
    return cell;
  }

  function buildMap(file, lines) {
    var steps = stepsOf(lines, file.size);
    current.steps = steps;
    current.lineStep = {};
    steps.forEach(function (step, index) {
      step.lines.forEach(function (line) { current.lineStep[line] = index; });
    });
    var shown = steps.slice(0, MAX_ROWS);
    $("map-note").textContent = steps.length > MAX_ROWS
      ? "The first " + MAX_ROWS + " of " + steps.length + " steps; the report above is whole."
      : "";
    return Promise.all(shown.map(function (step) {
      var headerEnd = Math.min(step.end, step.start + step.headerSize);
      return file.slice(step.start, headerEnd).arrayBuffer().then(function (buffer) {
        return new Uint8Array(buffer);
      });
    })).then(function (headers) {
      var body = $("map").tBodies[0];
      body.textContent = "";
      shown.forEach(function (step, index) {
        var row = document.createElement("tr");
        row.id = "step-" + index;
        row.dataset.step = String(index);
        row.tabIndex = index === 0 ? 0 : -1;
        var label = document.createElement("th");
        label.scope = "row";
        label.textContent = step.label;
        var range = document.createElement("td");
        range.className = "range";
        range.textContent = step.end > step.start
          ? step.start.toLocaleString("en") + "–" + (step.end - 1).toLocaleString("en")
          : "none";
        var hex = hexRow(headers[index], step.start);
        if (step.skipped > 0) {
          var details = document.createElement("details");
          var summary = document.createElement("summary");
          summary.textContent = step.skipped.toLocaleString("en") + " bytes skipped by reading";
          details.appendChild(summary);
          details.appendChild(document.createTextNode("bytes " + (step.start + 8).toLocaleString("en") +
            "–" + (step.end - 1).toLocaleString("en") + " of the file, read in pieces of at most 512 bytes and not shown"));
          hex.appendChild(details);
        } else if (step.kind === "rest") {
          hex.textContent = (step.end - step.start).toLocaleString("en") + " bytes the walk did not read";
        }
        var refs = document.createElement("td");
        refs.className = "lines";
        var numbered = step.lines.filter(function (line) { return lines[line] !== ""; });
        refs.textContent = numbered.length
          ? "lines " + (numbered[0] + 1) + "–" + (numbered[numbered.length - 1] + 1) : "";
        row.append(label, range, hex, refs);
        body.appendChild(row);
      });
    });
  }

  var VERDICT_KINDS = ["follows", "leaves", "rejected"]; // the layout reader's verdict_kind
  var ITEM_KINDS = ["riff", "chunk", "after", "rest"];     // and its item_kind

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

  function layoutRow(item, size) {
    var kind = ITEM_KINDS[item.kind];
    var headerSize = kind === "riff" ? 12 : kind === "chunk" ? 8 : Math.min(8, item.bytes);
    var end = kind === "riff" ? 12
      : kind === "chunk" ? Math.min(size, item.offset + 8 + item.length + (item.padded ? 1 : 0))
      : item.offset + item.bytes;
    var label = kind === "riff" ? "RIFF header " + item.id
      : kind === "chunk" ? item.id
      : kind === "after" ? "after the RIFF chunk" : "too few for a header";
    var notes = [];
    if (kind === "riff") notes.push("length " + item.length.toLocaleString("en"), "form type " + item.type);
    if (kind === "chunk") {
      notes.push("length " + item.length.toLocaleString("en"));
      if (item.type) notes.push("list type " + item.type);
      if (item.padded && !item.padMissing && item.pastEnd === 0) notes.push("a pad byte");
      if (item.padMissing) notes.push("its pad byte is missing");
      if (item.pastEnd > 0) notes.push("runs " + item.pastEnd.toLocaleString("en") + " bytes past the end");
    }
    if (kind === "after" || kind === "rest") notes.push(item.bytes.toLocaleString("en") + " bytes");
    return { label: label, start: item.offset, end: end, headerSize: headerSize, notes: notes.join(", ") };
  }

  function buildLayout(file, layout) {
    var rows = layout.items.map(function (item) { return layoutRow(item, file.size); });
    current.layoutRows = rows;
    var shown = rows.slice(0, MAX_ROWS);
    $("layout-note").textContent = rows.length > MAX_ROWS
      ? "The first " + MAX_ROWS + " of " + rows.length + " chunks." : "";
    return Promise.all(shown.map(function (row) {
      return file.slice(row.start, Math.min(row.end, row.start + row.headerSize)).arrayBuffer()
        .then(function (buffer) { return new Uint8Array(buffer); });
    })).then(function (headers) {
      var body = $("layout").tBodies[0];
      body.textContent = "";
      shown.forEach(function (row, index) {
        var element = document.createElement("tr");
        element.id = "chunk-" + index;
        element.dataset.chunk = String(index);
        element.tabIndex = index === 0 ? 0 : -1;
        var label = document.createElement("th");
        label.scope = "row";
        label.textContent = row.label;
        var range = document.createElement("td");
        range.className = "range";
        range.textContent = row.end > row.start
          ? row.start.toLocaleString("en") + "–" + (row.end - 1).toLocaleString("en") : "none";
        var notes = document.createElement("td");
        notes.textContent = row.notes;
        element.append(label, range, hexRow(headers[index], row.start), notes);
        body.appendChild(element);
      });
    });
  }

  // The walk's steps that are no chunk of the file, from the first one on, marked in the map.
  function markOutside(layout) {
    var outside = {};
    layout.steps.forEach(function (step) { if (!step.isChunk) outside[step.offset] = true; });
    current.steps.forEach(function (step, index) {
      var row = $("step-" + index);
      if (row && step.kind === "frame" && outside[step.start]) row.classList.add("outside");
    });
  }

  // A declared chunk's bytes, marked wherever the page shows them: in its own row and in the map.
  function selectChunk(index, focus) {
    if (!current || !current.layoutRows) return;
    clearMarks();
    var row = current.layoutRows[index];
    document.querySelectorAll("span.byte").forEach(function (span) {
      var offset = Number(span.dataset.offset);
      if (offset >= row.start && offset < row.end) span.classList.add("marked");
    });
    document.querySelectorAll("#layout tbody tr").forEach(function (element) { element.tabIndex = -1; });
    var element = $("chunk-" + index);
    if (element) {
      element.classList.add("selected");
      element.tabIndex = 0;
      if (focus) element.focus();
    }
  }

  function clearMarks() {
    document.querySelectorAll(".selected, .linked, .marked").forEach(function (element) {
      element.classList.remove("selected", "linked", "marked");
      if (element.getAttribute("role") === "option") element.setAttribute("aria-selected", "false");
    });
  }

  function markBytes(stepIndex, from, to) {
    var row = $("step-" + stepIndex);
    if (!row) return;
    row.classList.add("selected");
    row.querySelectorAll("span.byte").forEach(function (span) {
      var offset = Number(span.dataset.offset);
      if (offset >= from && offset < to) span.classList.add("marked");
    });
  }

  function selectLine(index, scroll) {
    if (!current) return;
    clearMarks();
    var line = $("line-" + index);
    if (!line) return;
    line.classList.add("selected");
    line.setAttribute("aria-selected", "true");
    $("report").setAttribute("aria-activedescendant", line.id);
    if (scroll) line.scrollIntoView({ block: "nearest" });
    var stepIndex = current.lineStep[index];
    if (stepIndex === undefined) return;
    var range = current.steps[stepIndex].fields[index] || [0, 0];
    markBytes(stepIndex, range[0], range[1]);
    var row = $("step-" + stepIndex);
    if (row && scroll) row.scrollIntoView({ block: "nearest" });
  }

  function selectStep(stepIndex, focus) {
    if (!current) return;
    clearMarks();
    var step = current.steps[stepIndex];
    markBytes(stepIndex, step.start, step.end);
    step.lines.forEach(function (line) {
      var element = $("line-" + line);
      if (element) element.classList.add("linked");
    });
    var first = $("line-" + step.lines[0]);
    if (first) first.scrollIntoView({ block: "nearest" });
    document.querySelectorAll("#map tbody tr").forEach(function (row) { row.tabIndex = -1; });
    var row = $("step-" + stepIndex);
    if (row) {
      row.tabIndex = 0;
      if (focus) row.focus();
    }
  }

  $("report").addEventListener("click", function (event) {
    var line = event.target.closest(".line");
    if (line) selectLine(Number(line.dataset.index), false);
  });
  $("report").addEventListener("keydown", function (event) {
    if (!current) return;
    var active = $("report").getAttribute("aria-activedescendant");
    var index = active ? Number(active.slice(5)) : -1;
    var last = current.lines.length - 1;
    var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: last }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    selectLine(Math.max(0, Math.min(last, next)), true);
  });
  $("map").addEventListener("click", function (event) {
    var row = event.target.closest("tbody tr");
    if (row && !event.target.closest("summary")) selectStep(Number(row.dataset.step), false);
  });
  $("map").addEventListener("keydown", function (event) {
    var row = event.target.closest("tbody tr");
    if (!row) return;
    var index = Number(row.dataset.step);
    var rows = $("map").tBodies[0].rows.length;
    var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: rows - 1, Enter: index, " ": index }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    selectStep(Math.max(0, Math.min(rows - 1, next)), true);
  });

  $("layout").addEventListener("click", function (event) {
    var row = event.target.closest("tbody tr");
    if (row) selectChunk(Number(row.dataset.chunk), false);
  });
  $("layout").addEventListener("keydown", function (event) {
    var row = event.target.closest("tbody tr");
    if (!row) return;
    var index = Number(row.dataset.chunk);
    var rows = $("layout").tBodies[0].rows.length;
    var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: rows - 1, Enter: index, " ": index }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    selectChunk(Math.max(0, Math.min(rows - 1, next)), true);
  });

  $("file-input").addEventListener("change", function () {
    if (this.files.length > 0) walk(this.files[0]);
  });
  $("cancel").addEventListener("click", function () {
    if (!worker) return;
    worker.terminate();
    worker = null;
    $("progress-row").hidden = true;
    setStatus("Cancelled.");
  });
  $("save").addEventListener("click", function () {
    if (!current) return;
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
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length > 0) walk(event.dataTransfer.files[0]);
  });
})();
