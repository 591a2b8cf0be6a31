// SPDX-License-Identifier: MIT
// The page: takes files from the file buttons, a folder, a drop or the built-in examples, and
// shows one file's health first (the file's verdict and findings, from quendal-layout's own
// checks), a picture of its chunks, then the walk: its report as a terminal shows it, a map of its
// steps and the file's own chunks. A folder, or several files, become a table, worst first.
// Everything the page says of the file comes from the worker, in the program's own words; the page
// keeps only what is in view: its lists ask the worker for the rows they draw, a window at a time.
"use strict";
(function () {
  var PREVIEW_BYTES = 256;
  var LINE_HEIGHT = 24;
  var ROW_HEIGHT = 36;
  var WINDOW_ROWS = 160;      // rows a list asks the worker for at a time
  var WINDOWS_KEPT = 6;       // windows a list keeps; the rest are asked again when needed

  var $ = function (id) { return document.getElementById(id); };
  var workerUrl = URL.createObjectURL(new Blob([$("worker-source").textContent],
    { type: "text/javascript" }));
  var facts = null;           // what the program says of itself (page_exports.cpp)
  var worker = null;
  var requests = 0;
  var pending = {};           // id: the promise's handlers
  var shown = 0;              // the file shown: answers about an earlier one are dropped
  var current = null;         // the file shown, and what is selected
  var folder = null;          // the files of a folder, checked

  // ---- Words -------------------------------------------------------------------------------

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
  function capital(text) { return text.charAt(0).toUpperCase() + text.slice(1); }
  function setStatus(text) { $("status").textContent = text; }
  function meaningOf(code) {
    var found = facts.walkCodes.filter(function (entry) { return entry.code === code; })[0];
    return found ? found.meaning : "unknown";
  }
  function element(tag, className, text) {
    var made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  // A row of a table that the arrow keys move through: its id is kind-index, data-kind holds its
  // index, and only the row where the focus stands is in the tab order.
  function tableRow(kind, index, focus, className) {
    var row = element("tr", className);
    row.id = kind + "-" + index;
    row.dataset[kind] = String(index);
    row.tabIndex = index === focus ? 0 : -1;
    return row;
  }

  // ---- The worker --------------------------------------------------------------------------

  function newWorker() {
    var made = new Worker(workerUrl);
    made.onmessage = function (event) {
      var message = event.data;
      if (message.type === "ready") {
        facts = message.facts;
        document.body.dataset.ready = "true";
        return;
      }
      if (message.type === "progress") {
        if (current && current.opening === message.id) showProgress(message.position);
        return;
      }
      var handlers = pending[message.id];
      if (!handlers) return;
      if (message.type !== "checked" || message.done) delete pending[message.id];
      if (message.type === "failed") handlers.reject(new Error(message.message));
      else handlers.resolve(message);
    };
    made.onerror = function (event) {
      event.preventDefault();
      failAll(new Error("The walk could not run: " + (event.message || "an error in the worker")));
      worker.terminate();
      worker = newWorker();
    };
    return made;
  }

  function failAll(error) {
    var waiting = pending;
    pending = {};
    Object.keys(waiting).forEach(function (id) { waiting[id].reject(error); });
  }

  // Asks the worker; the answer, or its failure, comes as a promise. onPart takes the parts of
  // an answer that comes in several (a folder's rows).
  function ask(request, onPart) {
    var id = ++requests;
    request.id = id;
    return new Promise(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      if (onPart) pending[id].resolve = function (message) {
        onPart(message);
        if (message.done) resolve(message);
      };
      worker.postMessage(request);
    });
  }

  // ---- Lists that draw only what is in view --------------------------------------------------

  // count rows of one height in a scrolling box; makeRow(index) builds a row. Tables keep their
  // rows in a tbody between two spacer rows; other lists place rows in a tall block. afterDraw
  // (first, last) is told which rows are drawn, so that a list can ask for what it lacks.
  //
  // A browser lays out no box taller than some 2^25 px; a list taller than MAX_HEIGHT is drawn
  // MAX_HEIGHT high and its scroll position scaled, so that the whole box's scroll reaches every
  // row: the row at the top of the view is scrollTop / (MAX_HEIGHT - view) of the way through.
  function VirtualList(box, body, rowHeight, makeRow, isTable, afterDraw) {
    this.box = box;
    this.body = body;
    this.rowHeight = rowHeight;
    this.makeRow = makeRow;
    this.isTable = isTable;
    this.afterDraw = afterDraw || function () {};
    this.count = 0;
    this.first = 0;
    this.last = 0;
    var list = this;
    box.addEventListener("scroll", function () { list.draw(false); }, { passive: true });
  }
  VirtualList.prototype.OVERSCAN = 30;
  VirtualList.prototype.MAX_HEIGHT = 8000000;
  VirtualList.prototype.reset = function (count) {
    this.count = count;
    this.box.scrollTop = 0;
    this.draw(true);
  };
  // The rows' own height, a table's heading row's, and the view's, in px.
  VirtualList.prototype.headRows = function () { return this.isTable ? 1 : 0; };
  VirtualList.prototype.view = function () {
    return Math.max(this.rowHeight, (this.box.clientHeight || 600) - this.headRows() * this.rowHeight);
  };
  VirtualList.prototype.fullHeight = function () { return this.count * this.rowHeight; };
  VirtualList.prototype.drawnHeight = function () { return Math.min(this.fullHeight(), this.MAX_HEIGHT); };
  // Real px of the rows per px of scroll: 1 unless the list is scaled.
  VirtualList.prototype.ratio = function () {
    var room = this.drawnHeight() - this.view();
    return room > 0 ? Math.max(1, (this.fullHeight() - this.view()) / room) : 1;
  };
  VirtualList.prototype.draw = function (always) {
    var rowHeight = this.rowHeight;
    var scrolled = Math.max(0, this.box.scrollTop);
    var top = scrolled * this.ratio() / rowHeight; // the row at the view's top, with its fraction
    var visible = Math.ceil(this.view() / rowHeight) + 1;
    var first = Math.max(0, Math.floor(top) - this.OVERSCAN);
    var last = Math.min(this.count, Math.floor(top) + visible + this.OVERSCAN);
    if (!always && first === this.first && last === this.last) return;
    this.first = first;
    this.last = last;
    var fragment = document.createDocumentFragment();
    for (var index = first; index < last; index++) fragment.appendChild(this.makeRow(index));
    // The first drawn row stands where the row at the top must stand: scrolled px down, less
    // the fraction of it scrolled past and the overscan above it.
    var before = Math.max(0, Math.min(this.drawnHeight() - (last - first) * rowHeight,
      scrolled - (top - first) * rowHeight));
    var after = Math.max(0, this.drawnHeight() - before - (last - first) * rowHeight);
    this.body.textContent = "";
    if (this.isTable) {
      this.body.appendChild(spacer(before));
      this.body.appendChild(fragment);
      this.body.appendChild(spacer(after));
    } else {
      // Padding and height together are the whole list's height, wherever the view stands.
      this.body.style.paddingTop = before + "px";
      this.body.style.height = this.drawnHeight() - before + "px";
      this.body.appendChild(fragment);
    }
    this.afterDraw(first, last);
  };
  // Scrolls so that the row is in view, and draws it.
  VirtualList.prototype.show = function (index) {
    var top = this.box.scrollTop * this.ratio() / this.rowHeight;
    var rows = Math.max(1, Math.floor(this.view() / this.rowHeight));
    if (index < top) {
      this.box.scrollTop = index * this.rowHeight / this.ratio();
    } else if (index + 1 > top + rows) {
      this.box.scrollTop = Math.ceil((index + 1 - rows) * this.rowHeight / this.ratio());
    }
    this.draw(true);
  };
  VirtualList.prototype.redraw = function () { this.draw(true); };

  function spacer(height) {
    var row = element("tr", "spacer");
    row.setAttribute("aria-hidden", "true");
    row.style.height = height + "px";
    return row;
  }

  // The windows of rows a list has from the worker: each covers [first, first + count). A few are
  // kept, the one used last longest; fetch(from, to) asks for a window, which comes as a promise.
  function Windows(fetch, onArrival) {
    this.fetch = fetch;
    this.onArrival = onArrival;
    this.kept = [];
    this.asked = {};
    this.missing = {}; // rows a window came back without: not asked for again
  }
  Windows.prototype.find = function (index) {
    for (var i = 0; i < this.kept.length; i++) {
      var window = this.kept[i];
      if (index >= window.first && index < window.first + window.count) {
        if (i > 0) { this.kept.splice(i, 1); this.kept.unshift(window); }
        return window;
      }
    }
    return null;
  };
  // A promise of the window holding index; asks for it when none is kept.
  Windows.prototype.load = function (index) {
    var found = this.find(index);
    if (found) return Promise.resolve(found);
    var from = Math.max(0, index - (index % WINDOW_ROWS));
    if (this.asked[from]) return this.asked[from];
    var windows = this;
    var generation = shown;
    var asking = this.fetch(from, from + WINDOW_ROWS).then(function (window) {
      delete windows.asked[from];
      if (generation !== shown) throw new Error("another file is shown");
      if (index < window.first || index >= window.first + window.count) windows.missing[index] = true;
      windows.kept.unshift(window);
      windows.kept.length = Math.min(windows.kept.length, WINDOWS_KEPT);
      windows.onArrival();
      return window;
    }, function (error) {
      delete windows.asked[from];
      throw error;
    });
    this.asked[from] = asking;
    return asking;
  };
  // Asks for every window the rows [first, last) need; a window asked for once is not asked
  // again while it comes.
  Windows.prototype.cover = function (first, last) {
    for (var index = first; index < last; index++) {
      if (!this.missing[index] && !this.find(index)) this.load(index).catch(showFailure);
    }
  };

  // ---- Bytes -------------------------------------------------------------------------------

  function isMarked(offset) {
    return current && current.marked && offset >= current.marked[0] && offset < current.marked[1];
  }

  // Hex and ASCII cells for bytes that start at offset; each byte named with its field.
  function byteCells(bytes, start, nameOf) {
    var hexCell = element("td", "hex");
    var asciiCell = element("td", "ascii");
    Array.prototype.forEach.call(bytes, function (value, index) {
      var offset = start + index;
      var name = nameOf ? nameOf(offset) : "";
      var byte = element("span", "byte", (value < 16 ? "0" : "") + value.toString(16));
      byte.dataset.offset = String(offset);
      var glyph = element("span", "char", value >= 0x20 && value < 0x7f ? String.fromCharCode(value) : ".");
      glyph.dataset.offset = String(offset);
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

  // The header a step's bytes are read as, from the program's table.
  function headerOf(step) { return facts.report[step.kind] || facts.report.frame; }

  // The field of its header that a byte belongs to, or null.
  function fieldAt(step, offset) {
    var at = offset - step.start;
    var fields = headerOf(step).fields;
    for (var i = 0; i < fields.length; i++) {
      if (at >= fields[i].from && at < fields[i].to) return fields[i];
    }
    return null;
  }

  // ---- The report ----------------------------------------------------------------------------

  var reportList = new VirtualList($("report"), $("report-lines"), LINE_HEIGHT, function (index) {
    var line = element("div", "line");
    line.id = "line-" + index;
    line.setAttribute("role", "option");
    line.dataset.index = String(index);
    var window = current.lines.find(index);
    if (!window) {
      line.classList.add("waiting");
      line.textContent = "…";
      return line;
    }
    var at = index - window.first;
    line.textContent = window.data.lines[at];
    var note = current.notes[index];
    if (note) line.dataset.note = note; // beside the line, never in its text
    var selected = current.selectedLine === index;
    line.setAttribute("aria-selected", selected ? "true" : "false");
    if (selected) line.classList.add("selected");
    var step = window.data.lineStep[at];
    if (current.linkedStep >= 0 && step >= 0 && window.data.firstStep + step === current.linkedStep) {
      line.classList.add("linked");
    }
    return line;
  }, false, function (first, last) { current.lines.cover(first, last); });

  // ---- The map: the walk's steps -------------------------------------------------------------

  // A step by its index: 0 the RIFF header, 1 the format chunk, frame k step k + 1; the step past
  // the last is the rest of the file the walk did not read, where there is one.
  function stepAt(index) {
    if (current.rest && index === current.stepCount) return current.rest;
    var window = current.steps.find(index);
    return window ? window.data.steps[index - window.first] : null;
  }

  function isOutside(index) {
    return (current.outside[index >> 3] & (1 << (index & 7))) !== 0;
  }

  var mapList = new VirtualList($("map-box"), $("map").tBodies[0], ROW_HEIGHT, function (index) {
    var row = tableRow("step", index, current.focusStep);
    var step = stepAt(index);
    if (!step) {
      row.classList.add("waiting");
      row.appendChild(element("th", "", "…"));
      return row;
    }
    if (current.selectedStep === index) row.classList.add("selected");
    var label = element("th", "", stepLabel(step));
    if (step.kind === "frame" && isOutside(index)) {
      row.classList.add("outside");
      label.dataset.note = facts.stepWords.outside; // beside the step's name, never in it
    }
    label.scope = "row";
    var range = element("td", "range", rangeText(step.start, step.end));
    var cells = step.kind === "rest" ? [element("td", "hex", decimal(step.end - step.start) +
      " bytes the walk did not read"), element("td")]
      : byteCells(step.headerBytes, step.start, function (offset) {
        var field = fieldAt(step, offset);
        return field ? field.name : "";
      });
    var skipped = step.kind === "rest" ? 0 : step.end - step.headerEnd;
    if (skipped > 0) {
      var more = element("button", "peek", "+" + decimal(skipped));
      more.type = "button";
      more.dataset.start = String(step.headerEnd);
      more.dataset.end = String(step.end);
      more.title = decimal(skipped) + " bytes skipped by reading: show the first " + PREVIEW_BYTES;
      // Marked bytes inside the skipped data: said here, shown by the button.
      if (current.marked && current.marked[0] < step.end && current.marked[1] > step.headerEnd) {
        more.classList.add("marked");
        more.title += "; the marked bytes are among them";
      }
      cells[0].appendChild(more);
    }
    var refs = element("td", "lines", step.lastLine > step.firstLine
      ? "lines " + (step.firstLine + 1) + "–" + step.lastLine : "");
    row.append(label, range, cells[0], cells[1], refs);
    return row;
  }, true, function (first, last) {
    current.steps.cover(first, Math.min(last, current.stepCount));
  });

  function stepLabel(step) {
    if (step.kind === "riff") return step.tooShort ? "RIFF header, too short" : "RIFF header";
    if (step.kind === "format") return "format chunk";
    if (step.kind === "rest") return "not walked";
    return "frame " + step.frame;
  }

  // ---- The file's own chunks ----------------------------------------------------------------

  function itemAt(index) {
    var window = current.items.find(index);
    return window ? window.data[index - window.first] : null;
  }

  var layoutList = new VirtualList($("layout-box"), $("layout").tBodies[0], ROW_HEIGHT, function (index) {
    var row = tableRow("chunk", index, current.focusChunk);
    var item = itemAt(index);
    if (!item) {
      row.classList.add("waiting");
      row.appendChild(element("th", "", "…"));
      return row;
    }
    if (current.selectedChunk === index) row.classList.add("selected");
    var words = element("th", "words", item.label + " " + item.words);
    words.scope = "row";
    words.style.paddingLeft = (0.4 + 1.2 * item.depth) + "rem";
    row.append(words, element("td", "range", rangeText(item.offset, item.end)));
    return row;
  }, true, function (first, last) { current.items.cover(first, last); });

  // ---- Findings -----------------------------------------------------------------------------

  var findingsList = new VirtualList($("findings-box").querySelector(".scroll-box"),
    $("findings").tBodies[0], ROW_HEIGHT, function (index) {
      var finding = current.inspection.findings[index];
      var row = tableRow("finding", index, current.focusFinding, "finding " + finding.severity);
      if (current.selectedFinding === index) row.classList.add("selected");
      var meaning = facts.checks.filter(function (check) { return check.code === finding.code; })[0];
      var code = element("th", "code", finding.code);
      code.scope = "row";
      if (meaning) code.title = meaning.meaning;
      row.append(code, element("td", "", finding.severity), element("td", "range", decimal(finding.offset) +
        " (" + hex(finding.offset) + ")"), element("td", "words", finding.words));
      return row;
    }, true);

  // ---- The picture --------------------------------------------------------------------------

  var SVG = "http://www.w3.org/2000/svg";
  var PICTURE_HEIGHT = 96; // px
  var SMALLEST = 8; // no chunk is drawn narrower than this many units

  function svg(tag, attributes) {
    var made = document.createElementNS(SVG, tag);
    Object.keys(attributes || {}).forEach(function (name) { made.setAttribute(name, attributes[name]); });
    return made;
  }

  // The chunks at the top of the file, to scale, but no chunk narrower than SMALLEST: what that
  // takes is taken from the largest, which is then drawn compressed and marked so. Returns the
  // drawn pieces and offset → x, in px of a picture width px wide.
  function pictureScale(strip, size, width) {
    var total = Math.max(1, size);
    var pieces = strip.map(function (item) {
      return { item: item, width: (item.end - item.offset) / total * width };
    });
    var short = 0;
    pieces.forEach(function (piece) {
      if (piece.width < SMALLEST) { short += SMALLEST - piece.width; piece.width = SMALLEST; }
    });
    var largest = pieces.reduce(function (best, piece) { return !best || piece.width > best.width ? piece : best; }, null);
    if (largest && short > 0) {
      largest.width = Math.max(SMALLEST, largest.width - short);
      largest.compressed = true;
    }
    var scale = width / Math.max(1, pieces.reduce(function (sum, piece) { return sum + piece.width; }, 0));
    var x = 0;
    pieces.forEach(function (piece) { piece.x = x; piece.width *= scale; x += piece.width; });
    function at(offset) {
      for (var i = 0; i < pieces.length; i++) {
        var piece = pieces[i];
        if (offset < piece.item.end || i === pieces.length - 1) {
          var span = Math.max(1, piece.item.end - piece.item.offset);
          return piece.x + Math.min(1, Math.max(0, (offset - piece.item.offset) / span)) * piece.width;
        }
      }
      return 0;
    }
    return { pieces: pieces, at: at };
  }

  // Drawn at the box's own width in px, so that marks and text keep their shape at any width;
  // drawn again when the box changes width.
  var pictureDrawn = null;
  if (window.ResizeObserver) {
    new ResizeObserver(function () {
      if (pictureDrawn && pictureDrawn.width !== $("picture").clientWidth) {
        drawPicture(pictureDrawn.inspection, pictureDrawn.size);
      }
    }).observe($("picture"));
  }
  function drawPicture(inspection, size) {
    var box = $("picture");
    box.textContent = "";
    pictureDrawn = { inspection: inspection, size: size, width: box.clientWidth };
    var width = Math.max(200, box.clientWidth || 1000);
    var strip = inspection ? inspection.strip : [];
    var drawing = svg("svg", { viewBox: "0 0 " + width + " " + PICTURE_HEIGHT, width: width, height: PICTURE_HEIGHT });
    var scale = pictureScale(strip, size, width);
    scale.pieces.forEach(function (piece) {
      var item = piece.item;
      var kind = /"data"/.test(item.words) ? "data" : /"fmt "/.test(item.words) ? "fmt"
        : item.label === "riff:" ? "riff" : item.label === "chunk:" ? "chunk" : "rest";
      var block = svg("rect", { x: piece.x, y: 8, width: Math.max(0.5, piece.width - 1), height: 40,
        "class": "piece " + kind + (piece.compressed ? " compressed" : "") });
      block.dataset.item = String(item.index);
      var title = svg("title");
      title.textContent = item.label + " " + item.words + ": bytes " + rangeText(item.offset, item.end) +
        (piece.compressed ? " (drawn compressed)" : "");
      block.appendChild(title);
      drawing.appendChild(block);
      if (piece.compressed) {
        drawing.appendChild(svg("path", { d: "M" + (piece.x + piece.width / 2 - 6) + " 4 l6 8 l6 -8 M" +
          (piece.x + piece.width / 2 - 6) + " 52 l6 -8 l6 8", "class": "break" }));
      }
    });
    if (inspection && inspection.stripMore > 0) {
      var more = svg("text", { x: width - 4, y: 62, "text-anchor": "end", "class": "more" });
      more.textContent = "and " + decimal(inspection.stripMore) + " more chunks, not drawn";
      drawing.appendChild(more);
    }
    (inspection ? inspection.outside : []).forEach(function (step) {
      var x = scale.at(step.offset);
      var tick = svg("rect", { x: x, y: 50, width: Math.max(1, scale.at(step.end) - x), height: 10,
        "class": "outside-step" });
      var title = svg("title");
      title.textContent = (step.count > 1 ? "frames " + step.frame + "–" + (step.frame + step.count - 1)
        : "frame " + step.frame) + " of the walk at " + rangeText(step.offset, step.end) + ": " +
        (step.count > 1 ? facts.stepWords.outsideMany : facts.stepWords.outside);
      tick.appendChild(title);
      drawing.appendChild(tick);
    });
    (inspection ? inspection.findings.slice(0, 200) : []).forEach(function (finding, index) {
      var x = Math.min(width - 6, Math.max(6, scale.at(finding.offset))); // the whole mark in the picture
      var mark = svg("path", { d: "M" + x + " 66 l-5 12 h10 z", "class": "finding-mark " + finding.severity });
      mark.dataset.finding = String(index);
      var title = svg("title");
      title.textContent = finding.code + " at " + decimal(finding.offset) + ": " + finding.words;
      mark.appendChild(title);
      drawing.appendChild(mark);
    });
    box.appendChild(drawing);
  }

  // ---- A file --------------------------------------------------------------------------------

  function showProgress(position) {
    $("progress").value = position;
    $("progress-text").textContent = formatBytes(position) + " of " + formatBytes(current.file.size);
  }

  function showFailure(error) {
    if (String(error.message) === "another file is shown") return;
    setStatus(error.message);
    $("progress-row").hidden = true;
    if (current) current.opening = 0;
  }

  // Walks the file and shows it; started is when it was chosen, for the status line's clock.
  function open(file, started) {
    if (current && current.opening) {
      worker.terminate(); // a walk in progress gives way to the new choice
      failAll(new Error("another file is shown"));
      worker = newWorker();
    }
    shown++;
    current = { file: file, opening: 0 };
    $("result").hidden = true;
    $("progress").max = Math.max(file.size, 1);
    showProgress(0);
    $("progress-row").hidden = false;
    setStatus("Walking " + file.name + " (" + formatBytes(file.size) + ")…");
    var generation = shown;
    var request = { type: "open", file: file };
    var answer = ask(request);
    current.opening = request.id;
    answer.then(function (message) {
      if (generation !== shown) return;
      show(file, message, started);
    }).catch(function (error) {
      if (generation !== shown) return;
      showFailure(error);
    });
  }

  function show(file, message, started) {
    var inspection = message.inspection;
    var head = message.head;
    var walked = message.walk.headerEnds.length === 2;
    var lastEnd = walked ? message.walk.readPos
      : head.steps.reduce(function (end, step) { return Math.max(end, step.end); }, 0);
    var stepCount = walked ? 2 + message.walk.frames : head.steps.length;
    current = { file: file, opening: 0, code: message.code, lineCount: message.lineCount,
      stepCount: stepCount, outside: message.outside, inspection: inspection,
      rest: lastEnd < file.size ? { kind: "rest", start: lastEnd, headerEnd: lastEnd, end: file.size,
        firstLine: 0, lastLine: 0, headerBytes: new Uint8Array(0) } : null,
      notes: {}, marked: null, selectedLine: -1, selectedStep: -1, selectedChunk: -1,
      selectedFinding: -1, linkedStep: -1, focusStep: 0, focusChunk: 0, focusFinding: 0 };
    var generation = shown;
    current.lines = new Windows(function (from, to) {
      return ask({ type: "lines", from: from, to: to }).then(function (answer) { return asWindow(answer.window, "lines"); });
    }, function () { if (generation === shown) reportList.redraw(); });
    current.steps = new Windows(function (from, to) {
      return ask({ type: "steps", from: from, to: to }).then(function (answer) { return asWindow(answer.window, "steps"); });
    }, function () { if (generation === shown) mapList.redraw(); });
    current.items = new Windows(function (from, to) {
      return ask({ type: "items", from: from, count: to - from }).then(function (answer) {
        return { first: answer.from, count: answer.items.length, data: answer.items };
      });
    }, function () { if (generation === shown) layoutList.redraw(); });
    // The first lines and steps came with the walk.
    current.lines.kept.push(asWindow(head, "lines"));
    current.steps.kept.push(asWindow(head, "steps"));
    noteFormatTag(head);

    showFileVerdict(inspection, message.readError);
    drawPicture(inspection, file.size);
    showDecoded(inspection);
    showWalkVerdict(inspection);
    $("outcome").textContent = "return code=" + message.code + ": " + meaningOf(message.code);
    $("outcome").className = message.code === facts.walked ? "" : "failed";
    $("outcome").dataset.code = String(message.code);
    $("errors").textContent = message.errorLines.join("\n");
    $("errors-box").hidden = !message.hasErrors;
    $("selection").textContent = "";
    closePeek();
    $("report").removeAttribute("aria-activedescendant");
    $("progress-row").hidden = true;
    $("result").hidden = false;
    reportList.reset(message.lineCount);
    mapList.reset(stepCount + (current.rest ? 1 : 0));
    layoutList.reset(inspection ? inspection.items : 0);
    findingsList.reset(inspection ? inspection.findings.length : 0);
    // From the choice of the file to the page painted.
    requestAnimationFrame(function () {
      setTimeout(function () {
        var milliseconds = performance.now() - started;
        $("status").dataset.milliseconds = milliseconds.toFixed(1);
        setStatus("Walked " + file.name + " in " + (milliseconds / 1000).toFixed(2) + " s: " +
          (inspection ? inspection.file.words : "its chunks could not be read") +
          "; return code " + message.code + ".");
        document.body.dataset.walks = String(shown);
        document.dispatchEvent(new CustomEvent("quendal-painted", { detail: { milliseconds: milliseconds } }));
      }, 0);
    });
  }

  // A window from the worker as a list keeps it: its rows, the first one's index and how many.
  function asWindow(window, rows) {
    return rows === "lines"
      ? { first: window.firstLine, count: window.lines.length, data: window }
      : { first: window.firstStep, count: window.steps.length, data: window };
  }

  // The format tag's name beside its line, never in it.
  function noteFormatTag(head) {
    head.steps.forEach(function (step) {
      if (step.kind !== "format" || step.headerEnd - step.start < facts.report.format.bytes) return;
      var field = facts.report.format.fields.filter(function (entry) { return entry.name === "format tag"; })[0];
      var tag = step.headerBytes[field.from] | step.headerBytes[field.from + 1] << 8;
      var named = facts.formatTags.filter(function (entry) { return entry.tag === tag; })[0];
      var labelled = facts.report.format.fields.filter(function (entry) { return entry.label !== ""; });
      if (named) current.notes[step.firstLine + labelled.indexOf(field)] = named.name;
    });
  }

  function showFileVerdict(inspection, readError) {
    var verdict = $("file-verdict");
    if (!inspection) {
      verdict.textContent = "The file's own chunks could not be read (errno " + readError + ").";
      verdict.className = "not-sound";
      $("findings-box").hidden = true;
      return;
    }
    var file = inspection.file;
    verdict.textContent = capital(file.words) + ".";
    verdict.className = !file.sound ? "not-sound" : file.warnings > 0 ? "sound warned" : "sound";
    verdict.dataset.sound = String(file.sound);
    $("findings-box").hidden = inspection.findings.length === 0;
    $("findings-heading").textContent = "Findings" + (inspection.findingsMore > 0
      ? " (the first " + decimal(inspection.findings.length) + "; " + decimal(inspection.findingsMore) + " more)" : "");
  }

  function showWalkVerdict(inspection) {
    var verdict = $("verdict");
    if (!inspection) {
      verdict.textContent = "";
      return;
    }
    verdict.textContent = capital(inspection.walk.words) + ".";
    verdict.className = "walk " + inspection.walk.verdict;
    verdict.dataset.kind = inspection.walk.verdict;
    verdict.dataset.offset = String(inspection.walk.offset);
  }

  function showDecoded(inspection) {
    var list = $("decoded");
    list.textContent = "";
    (inspection ? inspection.decoded : []).forEach(function (item) {
      var entry = element("li", "", item.label + " " + item.words);
      entry.dataset.item = String(item.index);
      entry.tabIndex = 0;
      list.appendChild(entry);
    });
    $("decoded-box").hidden = list.children.length === 0;
  }

  // ---- Selection -----------------------------------------------------------------------------

  function redrawAll() {
    reportList.redraw();
    mapList.redraw();
    layoutList.redraw();
    findingsList.redraw();
  }

  // What is selected: a line, a step, a chunk, a finding, the step whose lines are linked, the
  // marked bytes. Any pop-up of skipped bytes closes.
  function select(choice) {
    current.selectedLine = choice.line === undefined ? -1 : choice.line;
    current.selectedStep = choice.step === undefined ? -1 : choice.step;
    current.selectedChunk = choice.chunk === undefined ? -1 : choice.chunk;
    current.selectedFinding = choice.finding === undefined ? -1 : choice.finding;
    current.linkedStep = choice.linked === undefined ? -1 : choice.linked;
    current.marked = choice.marked || null;
    closePeek();
  }

  // Scrolls the first marked byte into view, in the map's own box (which scrolls sideways on a
  // phone) and in the page.
  function showMarked() {
    var byte = document.querySelector("#map .byte.marked, #map button.peek.marked");
    if (byte) byte.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  function selectLine(index, scroll) {
    if (!current || index < 0 || index >= current.lineCount) return Promise.resolve();
    return current.lines.load(index).then(function (window) {
      var at = index - window.first;
      var local = window.data.lineStep[at];
      var stepIndex = local >= 0 ? window.data.firstStep + local : -1;
      var from = window.data.lineFrom[at];
      var to = window.data.lineTo[at];
      select({ line: index, step: stepIndex, marked: stepIndex >= 0 && to > from ? [from, to] : null });
      if (scroll) reportList.show(index); else reportList.redraw();
      $("report").setAttribute("aria-activedescendant", "line-" + index);
      layoutList.redraw();
      findingsList.redraw();
      if (stepIndex < 0) {
        mapList.redraw();
        $("selection").textContent = "Line " + (index + 1) + ": no bytes of the file.";
        return;
      }
      current.focusStep = stepIndex;
      mapList.show(stepIndex);
      var step = window.data.steps[local];
      // A line that shows one field names it; a line of the whole step does not.
      var field = to > from ? fieldAt(step, from) : null;
      var named = field && field === fieldAt(step, to - 1) ? ", the " + field.name : "";
      $("selection").textContent = current.marked
        ? "Line " + (index + 1) + ": bytes " + rangeText(from, to) + named + "."
        : "Line " + (index + 1) + ": no bytes of the file.";
      showMarked();
    }).catch(showFailure);
  }

  function selectStep(stepIndex, focus) {
    if (!current) return Promise.resolve();
    var load = current.rest && stepIndex === current.stepCount ? Promise.resolve(null) : current.steps.load(stepIndex);
    return load.then(function () {
      var step = stepAt(stepIndex);
      select({ step: stepIndex, linked: stepIndex, marked: [step.start, step.end] });
      current.focusStep = stepIndex;
      if (step.lastLine > step.firstLine) reportList.show(step.firstLine); else reportList.redraw();
      mapList.show(stepIndex);
      layoutList.redraw();
      findingsList.redraw();
      $("selection").textContent = capital(stepLabel(step)) + ": bytes " + rangeText(step.start, step.end) + ".";
      var row = $("step-" + stepIndex);
      if (row && focus) row.focus();
      showMarked();
    }).catch(showFailure);
  }

  // The step of the walk whose bytes hold offset; where that is in its skipped data, the bytes
  // there are shown too.
  function showStepHolding(offset) {
    return ask({ type: "stepAt", offset: offset }).then(function (answer) {
      if (answer.step < 0) return;
      current.focusStep = answer.step;
      return current.steps.load(answer.step).then(function () {
        mapList.show(answer.step);
        var step = stepAt(answer.step);
        if (step && offset >= step.headerEnd && offset < step.end) peek(offset, step.end, true);
        showMarked();
      });
    });
  }

  // Bytes of the file, marked wherever the page shows them.
  function selectRange(choice, words, start, end) {
    choice.marked = [start, end];
    select(choice);
    redrawAll();
    $("selection").textContent = words + ": bytes " + rangeText(start, end) + ".";
    return showStepHolding(start).catch(showFailure);
  }

  function selectChunk(index, focus) {
    if (!current) return Promise.resolve();
    return current.items.load(index).then(function () {
      var item = itemAt(index);
      current.focusChunk = index;
      layoutList.show(index);
      var row = $("chunk-" + index);
      if (row && focus) row.focus();
      return selectRange({ chunk: index }, capital(item.label.replace(":", "")) + " at " +
        decimal(item.offset), item.offset, item.end);
    }).catch(showFailure);
  }

  function selectFinding(index, focus) {
    var finding = current.inspection.findings[index];
    current.focusFinding = index;
    findingsList.show(index);
    var row = $("finding-" + index);
    if (row && focus) row.focus();
    return selectRange({ finding: index }, finding.code, finding.offset, Math.max(finding.end, finding.offset + 1));
  }

  // A header byte: its field, marked and named, and the line that shows it selected.
  function selectByte(stepIndex, offset) {
    var step = stepAt(stepIndex);
    var field = step ? fieldAt(step, offset) : null;
    if (!field) return selectStep(stepIndex, false);
    var from = step.start + field.from;
    var to = Math.min(step.start + field.to, step.headerEnd);
    var window = current.lines.find(step.firstLine);
    for (var line = step.firstLine; window && line < step.lastLine; line++) {
      var at = line - window.first;
      if (window.data.lineFrom[at] === from && window.data.lineTo[at] === to) return selectLine(line, true);
    }
    // A field no line shows (the average bytes per second).
    select({ step: stepIndex, marked: [from, to] });
    redrawAll();
    $("selection").textContent = capital(stepLabel(step)) + ": bytes " + rangeText(from, to) + ", the " +
      field.name + ", which no line shows.";
    return Promise.resolve();
  }

  // The first bytes of a skipped range, read from the file now and not kept; those that are marked
  // stay marked.
  function peek(start, end, fromMark) {
    var stop = Math.min(end, start + PREVIEW_BYTES);
    var generation = shown;
    current.file.slice(start, stop).arrayBuffer().then(function (buffer) {
      if (generation !== shown) return;
      var bytes = new Uint8Array(buffer);
      var table = $("peek-bytes");
      table.textContent = "";
      for (var at = 0; at < bytes.length; at += 16) {
        var row = element("tr");
        var offset = element("th", "", hex(start + at) + " " + decimal(start + at));
        offset.scope = "row";
        var cells = byteCells(bytes.subarray(at, at + 16), start + at, null);
        row.append(offset, cells[0], cells[1]);
        table.appendChild(row);
      }
      $("peek-heading").textContent = "Bytes " + rangeText(start, stop) +
        (stop < end ? ", the first " + decimal(stop - start) + " of " + decimal(end - start) : "") +
        (fromMark ? ", where the marked bytes begin" : "") + ", skipped by the walk";
      $("peek").hidden = false;
    }).catch(function (error) {
      setStatus("The bytes could not be read: " + error.message + ". Choose the file again.");
    });
  }
  function closePeek() {
    $("peek").hidden = true;
    $("peek-bytes").textContent = "";
  }

  // ---- Many files ----------------------------------------------------------------------------

  var VERDICT_ORDER = { "not sound": 0, "unreadable": 1, "warnings": 2, "sound": 3 };

  function checkFiles(files, started) {
    if (current && current.opening) {
      worker.terminate();
      failAll(new Error("another file is shown"));
      worker = newWorker();
    }
    shown++;
    var generation = shown;
    current = null;
    $("result").hidden = true;
    folder = { files: files, rows: [], sort: "verdict", ascending: true };
    $("folder").hidden = false;
    $("progress").max = Math.max(files.length, 1);
    $("progress").value = 0;
    $("progress-text").textContent = "0 of " + decimal(files.length) + " files";
    $("progress-row").hidden = false;
    setStatus("Checking " + decimal(files.length) + " files…");
    ask({ type: "folder", files: files }, function (message) {
      if (generation !== shown) return;
      message.rows.forEach(function (row) { folder.rows.push(folderRow(files[row.index], row)); });
      $("progress").value = folder.rows.length;
      $("progress-text").textContent = decimal(folder.rows.length) + " of " + decimal(files.length) + " files";
    }).then(function () {
      if (generation !== shown) return;
      $("progress-row").hidden = true;
      drawFolder();
      requestAnimationFrame(function () {
        setTimeout(function () {
          var milliseconds = performance.now() - started;
          setStatus("Checked " + decimal(files.length) + " files in " + (milliseconds / 1000).toFixed(2) + " s.");
          $("status").dataset.milliseconds = milliseconds.toFixed(1);
          document.dispatchEvent(new CustomEvent("quendal-tabled", { detail: { milliseconds: milliseconds } }));
        }, 0);
      });
    }).catch(function (error) { if (generation === shown) showFailure(error); });
  }

  function folderRow(file, checked) {
    var row = { file: file, name: file.webkitRelativePath || file.name };
    if (checked.unreadable) {
      row.verdict = "unreadable";
      row.words = checked.unreadable;
      row.errors = 0;
      row.warnings = 0;
      row.walk = "";
    } else {
      row.verdict = !checked.file.sound ? "not sound" : checked.file.warnings > 0 ? "warnings" : "sound";
      row.words = checked.file.words;
      row.errors = checked.file.errors;
      row.warnings = checked.file.warnings;
      row.walk = checked.walk.verdict + (checked.walk.verdict === "leaves" ? " at " + decimal(checked.walk.offset) : "");
      row.walkWords = checked.walk.words;
    }
    return row;
  }

  function compareRows(a, b) {
    var by = folder.sort;
    var order;
    if (by === "verdict") {
      order = VERDICT_ORDER[a.verdict] - VERDICT_ORDER[b.verdict] || b.errors - a.errors || b.warnings - a.warnings;
    } else if (by === "errors" || by === "warnings") {
      order = b[by] - a[by];
    } else {
      order = a[by] < b[by] ? -1 : a[by] > b[by] ? 1 : 0;
    }
    order = order || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    return folder.ascending ? order : -order;
  }

  function drawFolder() {
    folder.rows.sort(compareRows);
    var counts = { sound: 0, warnings: 0, "not sound": 0, unreadable: 0 };
    folder.rows.forEach(function (row) { counts[row.verdict]++; });
    $("folder-summary").textContent = decimal(folder.rows.length) + " files: " + counts.sound + " sound, " +
      counts.warnings + " sound with warnings, " + counts["not sound"] + " not sound, " + counts.unreadable +
      " unreadable. Choose a file to see it whole.";
    folderList.reset(folder.rows.length);
    Array.prototype.forEach.call(document.querySelectorAll("#folder-table thead button"), function (button) {
      if (button.dataset.sort === folder.sort) button.setAttribute("aria-sort", folder.ascending ? "ascending" : "descending");
      else button.removeAttribute("aria-sort");
    });
  }

  var folderList = new VirtualList($("folder-box"), $("folder-table").tBodies[0], ROW_HEIGHT, function (index) {
    var row = folder.rows[index];
    var element_ = element("tr", "file " + row.verdict.replace(" ", "-"));
    element_.dataset.file = String(index);
    element_.tabIndex = 0;
    var name = element("th", "name", row.name);
    name.scope = "row";
    var verdict = element("td", "verdict", row.words);
    element_.append(name, verdict, element("td", "count", String(row.errors)),
      element("td", "count", String(row.warnings)), element("td", "walk", row.walk));
    if (row.walkWords) element_.lastChild.title = row.walkWords;
    return element_;
  }, true);

  // ---- Choosing ------------------------------------------------------------------------------

  // One file is shown whole; more become a table.
  function take(files, started) {
    files = Array.prototype.filter.call(files, function (file) { return file.size >= 0; });
    if (files.length === 0) return;
    if (files.length === 1) {
      $("folder").hidden = true;
      folder = null;
      open(files[0], started);
    } else {
      checkFiles(files, started);
    }
  }

  // The files a drop holds, folders read through.
  function dropped(transfer) {
    var entries = Array.prototype.map.call(transfer.items || [], function (item) {
      return item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    }).filter(Boolean);
    if (entries.length === 0) return Promise.resolve(Array.prototype.slice.call(transfer.files));
    var files = [];
    function read(entry, path) {
      if (entry.isFile) {
        return new Promise(function (resolve) {
          entry.file(function (file) {
            Object.defineProperty(file, "webkitRelativePath", { value: path + file.name });
            files.push(file);
            resolve();
          }, function () { resolve(); });
        });
      }
      var reader = entry.createReader();
      return new Promise(function (resolve) {
        var all = [];
        (function more() {
          reader.readEntries(function (batch) {
            if (batch.length === 0) {
              Promise.all(all.map(function (child) { return read(child, path + entry.name + "/"); })).then(resolve);
              return;
            }
            all = all.concat(Array.prototype.slice.call(batch));
            more();
          }, function () { resolve(); });
        })();
      });
    }
    return Promise.all(entries.map(function (entry) { return read(entry, ""); })).then(function () {
      return files.sort(function (a, b) {
        return a.webkitRelativePath < b.webkitRelativePath ? -1 : a.webkitRelativePath > b.webkitRelativePath ? 1 : 0;
      });
    });
  }

  function example(id, name) {
    var text = atob($(id).textContent.trim());
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return new File([bytes], name);
  }

  // ---- Events --------------------------------------------------------------------------------

  $("report").addEventListener("click", function (event) {
    var line = event.target.closest(".line");
    if (line && current) selectLine(Number(line.dataset.index), false);
  });
  $("report").addEventListener("keydown", function (event) {
    if (!current || !current.lines) return;
    var index = current.selectedLine;
    var last = current.lineCount - 1;
    var page = Math.max(1, Math.floor($("report").clientHeight / LINE_HEIGHT) - 1);
    var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: last, PageDown: index + page,
      PageUp: index - page }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    selectLine(Math.max(0, Math.min(last, next)), true);
  });
  function listKeys(table, attribute, count, choose) {
    table.addEventListener("keydown", function (event) {
      var row = event.target.closest("tbody tr");
      if (!row || !current || row.dataset[attribute] === undefined) return;
      var index = Number(row.dataset[attribute]);
      var rows = count();
      var next = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: rows - 1, Enter: index, " ": index }[event.key];
      if (next === undefined) return;
      event.preventDefault();
      choose(Math.max(0, Math.min(rows - 1, next)), true);
    });
  }
  $("map").addEventListener("click", function (event) {
    var button = event.target.closest("button.peek");
    if (button) {
      peek(Number(button.dataset.start), Number(button.dataset.end), false);
      return;
    }
    var row = event.target.closest("tbody tr[data-step]");
    if (!row || row.classList.contains("waiting")) return;
    var byte = event.target.closest(".byte, .char");
    if (byte) selectByte(Number(row.dataset.step), Number(byte.dataset.offset));
    else selectStep(Number(row.dataset.step), false);
  });
  listKeys($("map"), "step", function () { return mapList.count; }, selectStep);
  $("layout").addEventListener("click", function (event) {
    var row = event.target.closest("tbody tr[data-chunk]");
    if (row && !row.classList.contains("waiting")) selectChunk(Number(row.dataset.chunk), false);
  });
  listKeys($("layout"), "chunk", function () { return layoutList.count; }, selectChunk);
  $("findings").addEventListener("click", function (event) {
    var row = event.target.closest("tbody tr[data-finding]");
    if (row) selectFinding(Number(row.dataset.finding), false);
  });
  listKeys($("findings"), "finding", function () { return findingsList.count; }, selectFinding);
  $("picture").addEventListener("click", function (event) {
    var mark = event.target.closest("[data-finding]");
    if (mark) { selectFinding(Number(mark.dataset.finding), false); return; }
    var piece = event.target.closest("[data-item]");
    if (piece) selectChunk(Number(piece.dataset.item), false);
  });
  $("decoded").addEventListener("click", function (event) {
    var entry = event.target.closest("li[data-item]");
    if (entry) selectChunk(Number(entry.dataset.item), false);
  });
  $("peek-close").addEventListener("click", closePeek);
  $("folder-table").addEventListener("click", function (event) {
    var button = event.target.closest("thead button");
    if (button) {
      folder.ascending = folder.sort === button.dataset.sort ? !folder.ascending : true;
      folder.sort = button.dataset.sort;
      drawFolder();
      return;
    }
    var row = event.target.closest("tbody tr[data-file]");
    if (row) open(folder.rows[Number(row.dataset.file)].file, performance.now());
  });
  $("folder-table").addEventListener("keydown", function (event) {
    var row = event.target.closest("tbody tr[data-file]");
    if (row && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      open(folder.rows[Number(row.dataset.file)].file, performance.now());
    }
  });

  // Every choice walks, the same file again too: the inputs forget their files once taken.
  ["file-input", "folder-input"].forEach(function (id) {
    $(id).addEventListener("change", function () {
      var started = performance.now();
      take(this.files, started);
      this.value = "";
    });
  });
  $("example-sound").addEventListener("click", function () {
    take([example("example-sound-bytes", "example.wav")], performance.now());
  });
  $("example-out-of-step").addEventListener("click", function () {
    take([example("example-out-of-step-bytes", "out-of-step.wav")], performance.now());
  });
  $("cancel").addEventListener("click", function () {
    worker.terminate();
    failAll(new Error("another file is shown"));
    worker = newWorker();
    shown++;
    if (current) current.opening = 0;
    $("progress-row").hidden = true;
    setStatus("Cancelled.");
  });
  $("save").addEventListener("click", function () {
    if (!current || !current.lines) return;
    var file = current.file;
    setStatus("Writing the report of " + file.name + "…");
    ask({ type: "save" }).then(function (answer) {
      var link = document.createElement("a");
      link.href = URL.createObjectURL(answer.blob);
      link.download = file.name + ".quendal.txt";
      document.body.appendChild(link);
      link.click();
      link.remove();
      setStatus("Saved the report of " + file.name + ".");
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    }).catch(showFailure);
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
    dropped(event.dataTransfer).then(function (files) { take(files, started); });
  });
  window.addEventListener("resize", function () {
    if (current && current.lines) redrawAll();
    if (folder) folderList.redraw();
  });

  worker = newWorker(); // ready, with the walk's module, before a file is chosen
})();
