// SPDX-License-Identifier: MIT
// The page in Debian's chromium, headless, driven by playwright-core. Every case is walked by the
// page and by the native programs: the report's bytes, the messages and the return code must be
// the native walk's, the verdicts, findings and chunks quendal-layout's own words, and the map's
// rows must stand where the report's positions put them. The page is opened from disk and from a
// server on 127.0.0.1, and must ask for nothing beyond itself. No test times anything.
//
//   QUENDAL_PAGE=build-web/quendal-2.0.0-web.html QUENDAL_NATIVE=build/quendal node --test
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const pagePath = path.resolve(process.env.QUENDAL_PAGE ?? "");
const nativeProgram = path.resolve(process.env.QUENDAL_NATIVE ?? "");
const nativeLayout = path.join(path.dirname(nativeProgram), "quendal-layout");
const examples = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../examples");
const chromiumPath = process.env.QUENDAL_CHROMIUM ?? "/usr/bin/chromium";

// Fixtures, made here: little-endian RIFF pieces.
const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value >>> 0); return b; };
const u16 = (value) => { const b = Buffer.alloc(2); b.writeUInt16LE(value); return b; };
const chunk = (id, length, data = Buffer.alloc(0)) =>
  Buffer.concat([Buffer.from(id, "latin1"), u32(length), data]);
const formatChunk = (length = 16, tail = Buffer.alloc(0)) => Buffer.concat([
  Buffer.from("fmt "), u32(length), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16), tail]);
const riff = (length, tag = "RIFF") => Buffer.concat([Buffer.from(tag), u32(length), Buffer.from("WAVE")]);
const workedExample = Buffer.concat([riff(136), formatChunk(), chunk("data", 100, Buffer.alloc(100, 7))]);
const extensible = Buffer.concat([riff(64), formatChunk(40, Buffer.alloc(24, 0)),
  chunk("data", 4, Buffer.from("wxyz"))]);

// Each case: the file, and the map's rows as [step, first byte, last byte].
const cases = [
  { name: "worked-example.wav", bytes: workedExample,
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 143]] },
  { name: "rifx.wav", bytes: Buffer.concat([riff(136, "RIFX"), formatChunk()]),
    rows: [["RIFF header", 0, 11], ["not walked", 12, 35]] },
  { name: "format-40.wav", bytes: extensible,
    // The 24 bytes the format chunk leaves behind are read as three empty frames.
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 43], ["frame 2", 44, 51],
      ["frame 3", 52, 59], ["frame 4", 60, 71]] },
  { name: "cut-in-header.wav", bytes: Buffer.concat([riff(136), formatChunk(), Buffer.from("dat")]),
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 38]] },
  { name: "hostile.wav",
    bytes: Buffer.concat([riff(136), formatChunk(), chunk("\x1b[2K", 0), chunk("\x7f\x85\x01\x00", 0),
      chunk("\xe9t\xe9\xa0", 0), chunk("\xc3\xa9\xc2\x9b", 0)]),
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 43], ["frame 2", 44, 51],
      ["frame 3", 52, 59], ["frame 4", 60, 67]],
    shown: ["Kennung: 4b325b1b ?[2K", "Kennung: 0001857f ???", "Kennung: a0e974e9 ?t??",
      "Kennung: 9bc2a9c3 \u00e9?"] },
  { name: "empty.wav", bytes: Buffer.alloc(0), rows: [["RIFF header, too short", 0, -1]] },
  // A line feed in an identifier and in the file's name: each stays in its line, shown as a
  // terminal shows it, while the saved report keeps the bytes.
  { name: "line-feed-in-identifier.wav", bytes: Buffer.concat([riff(136), formatChunk(), chunk("a\nbc", 0)]),
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 43]],
    shown: ["Kennung: 63620a61 a?bc"], lineCount: 22 },
  { name: "x\nafter frame=1 read pos=5.wav", bytes: workedExample,
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 143]],
    shown: ["file:        x?after frame=1 read pos=5.wav"], lineCount: 22 },
];

// The file's verdict and findings first, in quendal-layout's words, green only when sound; the
// chunks as quendal-layout lists them; the walk's verdict after them.
const healthCases = [
  { name: "worked-example.wav", sound: true, walk: "follows" },
  { name: "format-40.wav", sound: true, walk: "leaves" },
  { name: "rifx.wav", sound: false, walk: "rejects" },
  { name: "truncated.wav", bytes: workedExample.subarray(0, 100), sound: false, walk: "follows" },
  { name: "streamed.wav", bytes: Buffer.concat([riff(0xFFFFFFFF), formatChunk(), chunk("data", 0xFFFFFFFF, Buffer.alloc(40))]),
    sound: true, walk: "leaves" },
  { name: "info.wav", bytes: Buffer.concat([riff(4 + 24 + 26 + 12), formatChunk(),
    chunk("LIST", 18, Buffer.concat([Buffer.from("INFO"), chunk("INAM", 5, Buffer.from("title")), Buffer.from([0])])),
    chunk("data", 4, Buffer.from("wxyz"))]), sound: true, walk: "follows" },
];

let browser;
let server;
let served;
let requests;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-web-"));

before(async () => {
  assert.ok(fs.existsSync(pagePath), `no page at ${pagePath}: set QUENDAL_PAGE`);
  assert.ok(fs.existsSync(nativeProgram), `no program at ${nativeProgram}: set QUENDAL_NATIVE`);
  for (const c of [...cases, ...healthCases]) if (c.bytes) fs.writeFileSync(path.join(dir, c.name), c.bytes);
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  // Serves the page and nothing else; every request is counted.
  requests = [];
  server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url === "/") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(fs.readFileSync(pagePath));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  served = `http://127.0.0.1:${server.address().port}/`;
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A page with every request it makes (but its own address and its own worker) recorded.
async function openPage(address, width = 1280) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width, height: 900 } });
  const page = await context.newPage();
  const asked = [];
  page.on("request", (request) => {
    const url = request.url();
    if (url !== address && !url.startsWith("blob:")) asked.push(url);
  });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // Playwright takes over the file chooser only once a listener has asked it to, which takes a
  // round trip to the browser: asked before the page loads, it is in place when a key opens one.
  page.on("filechooser", () => {});
  await page.goto(address);
  // Counts the walks painted and the folders tabled, so that a test can wait for the next one.
  await page.evaluate(() => {
    window.painted = 0;
    window.tabled = 0;
    document.addEventListener("quendal-painted", () => { window.painted++; });
    document.addEventListener("quendal-tabled", () => { window.tabled++; });
  });
  return { page, asked, errors, close: () => context.close() };
}

// Chooses the file and waits until its walk is painted.
async function choose(page, file) {
  const before = await page.evaluate(() => window.painted);
  await page.setInputFiles("#file-input", file);
  await page.waitForFunction((count) => window.painted > count, before, { timeout: 120000 });
}

// Waits until the rows a list draws are all in (none waits for the worker).
async function settled(page, list) {
  await page.waitForFunction((selector) => document.querySelectorAll(`${selector} .waiting`).length === 0,
    list, { timeout: 60000 });
}

async function saved(page) {
  const download = page.waitForEvent("download");
  await page.click("#save");
  return fs.readFileSync(await (await download).path());
}

async function walkInPage(page, file) {
  await choose(page, file);
  await settled(page, "#report");
  await settled(page, "#map");
  return {
    report: await saved(page),
    code: Number(await page.getAttribute("#outcome", "data-code")),
    errors: (await page.isHidden("#errors-box")) ? "" : await page.textContent("#errors"),
    lines: await page.$$eval("#report .line", (lines) => lines.map((line) => line.textContent)),
    rows: await page.$$eval("#map tbody tr[data-step]", (rows) => rows.map((row) => [
      row.cells[0].textContent, row.cells[1].textContent])),
  };
}

function walkNatively(name, cwd = dir) {
  const run = spawnSync(nativeProgram, [name], { cwd, maxBuffer: 1 << 30 });
  // The exit status is 8 bits; the return code is its signed value.
  return { report: run.stdout, errors: run.stderr.toString(), code: run.status > 127 ? run.status - 256 : run.status };
}

// quendal-layout's own report of a file, its lines by label.
function layoutNatively(name, cwd = dir) {
  const lines = spawnSync(nativeLayout, [name], { cwd, maxBuffer: 1 << 30 }).stdout.toString().split("\n");
  const labelled = (label) => lines.filter((line) => line.startsWith(label)).map((line) => line.slice(10));
  return {
    verdict: labelled("verdict:")[0],
    walk: labelled("walk:")[0],
    // Chunk lines as the page lists them: label and words, without the indent of a sub-chunk.
    chunks: lines.filter((line) => /^(riff|chunk|rest|after):/.test(line))
      .map((line) => line.replace(/^(\S+)\s+/, "$1 ")),
    steps: lines.filter((line) => line.startsWith("step:")),
    findings: lines.filter((line) => /^(error|warning|info):/.test(line))
      .map((line) => /^\S+\s+at (\d+), ([A-Z0-9_]+): (.*)$/.exec(line).slice(1)),
  };
}

const hex = (value) => `0x${value.toString(16).toUpperCase()}`;
const rangeText = (first, last) => (last < first ? "none"
  : `${first.toLocaleString("en")}–${last.toLocaleString("en")} (${hex(first)}–${hex(last)})`);
const capital = (text) => text[0].toUpperCase() + text.slice(1) + ".";

for (const where of ["file", "server"]) {
  test(`every case, the page from ${where === "file" ? "disk (file://)" : "127.0.0.1"}`, async (t) => {
    const address = where === "file" ? `file://${pagePath}` : served;
    const { page, asked, errors, close } = await openPage(address);
    try {
      for (const c of cases) {
        await t.test(c.name, async () => {
          const shown = await walkInPage(page, path.join(dir, c.name));
          const native = walkNatively(c.name);
          assert.deepEqual(shown.report, native.report, "the report's bytes");
          assert.equal(shown.code, native.code, "the return code");
          assert.equal(shown.errors.trimEnd(), native.errors.trimEnd(), "the messages");
          assert.deepEqual(shown.rows, c.rows.map(([step, first, last]) => [step, rangeText(first, last)]));
          for (const line of c.shown ?? []) assert.ok(shown.lines.includes(line), `shows ${JSON.stringify(line)}`);
          if (c.lineCount) assert.equal(shown.lines.length, c.lineCount, "lines shown");
        });
      }
      assert.deepEqual(asked, [], "requests beyond the page");
      assert.deepEqual(errors, [], "errors in the page");
    } finally {
      await close();
    }
  });
}

test("the file's health first: verdict, findings, chunks, then the walk's verdict", async (t) => {
  const { page, errors, close } = await openPage(served);
  try {
    for (const c of healthCases) {
      await t.test(c.name, async () => {
        await choose(page, path.join(dir, c.name));
        await settled(page, "#layout");
        const native = layoutNatively(c.name);
        assert.equal(await page.textContent("#file-verdict"), capital(native.verdict));
        assert.equal(await page.getAttribute("#file-verdict", "data-sound"), String(c.sound));
        assert.equal((await page.getAttribute("#file-verdict", "class")).split(" ")[0], c.sound ? "sound" : "not-sound");
        assert.equal(await page.textContent("#verdict"), capital(native.walk));
        assert.equal(await page.getAttribute("#verdict", "data-kind"), c.walk);
        const chunks = await page.$$eval("#layout tbody tr[data-chunk] th", (cells) => cells.map((cell) => cell.textContent));
        assert.deepEqual(chunks, native.chunks);
        const findings = await page.$$eval("#findings tbody tr[data-finding]", (rows) => rows.map((row) => [
          row.cells[2].textContent.split(" ")[0].replace(/,/g, ""), row.cells[0].textContent, row.cells[3].textContent]));
        assert.deepEqual(findings, native.findings);
        assert.equal(await page.isHidden("#findings-box"), native.findings.length === 0);
        // The file's verdict stands above the walk's report.
        assert.ok(await page.evaluate(() => document.getElementById("file-verdict").compareDocumentPosition(
          document.getElementById("report")) & Node.DOCUMENT_POSITION_FOLLOWING));
      });
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("a finding, a chunk and a piece of the picture each mark their bytes", async () => {
  const { page, close } = await openPage(served);
  try {
    await choose(page, path.join(dir, "truncated.wav"));
    // CHUNK_TRUNCATED at 36: the data chunk's bytes in the file.
    await page.click("#findings tbody tr[data-finding] >> text=CHUNK_TRUNCATED");
    await page.waitForFunction(() => /^CHUNK_TRUNCATED: bytes /.test(document.getElementById("selection").textContent));
    assert.equal(await page.textContent("#selection"), `CHUNK_TRUNCATED: bytes ${rangeText(36, 99)}.`);
    await page.waitForSelector("#map .byte.marked");
    const marked = await page.$$eval("#map .byte.marked", (bytes) => bytes.map((b) => Number(b.dataset.offset)));
    assert.deepEqual(marked, [36, 37, 38, 39, 40, 41, 42, 43]);
    // The picture names its pieces, and a click selects the chunk.
    const titles = await page.$$eval("#picture .piece title", (all) => all.map((title) => title.textContent));
    assert.equal(titles.length, 3);
    assert.match(titles[2], /^chunk: at 36, "data", length 100, runs 44 bytes past the end of the file/);
    await page.click('#picture .piece[data-item="1"]');
    await page.waitForFunction(() => /^Chunk at 12: bytes/.test(document.getElementById("selection").textContent));
    assert.equal(await page.getAttribute("#chunk-1", "class"), "selected");
    // Findings are marked on the picture too.
    assert.equal(await page.$$eval("#picture .finding-mark", (all) => all.length), 2);
  } finally {
    await close();
  }
});

test("what the chunks say: format, fact, data's duration and INFO text beside the chunks", async () => {
  const { page, close } = await openPage(served);
  try {
    await choose(page, path.join(examples, "out-of-step.wav"));
    const decoded = await page.$$eval("#decoded li", (all) => all.map((li) => li.textContent));
    assert.deepEqual(decoded, layoutNatively("out-of-step.wav", examples).chunks.slice(1));
    await choose(page, path.join(dir, "info.wav"));
    const info = await page.$$eval("#decoded li", (all) => all.map((li) => li.textContent));
    assert.ok(info.some((line) => line.endsWith('"INAM", length 5, pad byte at 61: "title"')), info.join("\n"));
  } finally {
    await close();
  }
});

test("the picture: chunks to scale, one that dwarfs the others compressed, the walk's steps outside", async () => {
  const { page, close } = await openPage(served);
  const pieces = () => page.$$eval("#picture .piece", (all) => all.map((piece) => ({
    width: Number(piece.getAttribute("width")), compressed: piece.classList.contains("compressed") })));
  try {
    // RIFF header, fmt, fact, data: none small enough to need room taken from another.
    await choose(page, path.join(examples, "out-of-step.wav"));
    assert.deepEqual((await pieces()).map((piece) => piece.compressed), [false, false, false, false]);
    assert.equal(await page.$$eval("#picture .break", (all) => all.length), 0);
    // Frames 1 and 2 read where no chunk starts, in quendal-layout's words.
    const words = layoutNatively("out-of-step.wav", examples).steps.map((line) => line.split("): ")[1]);
    assert.deepEqual(words, ["not a chunk of the file", "not a chunk of the file"]);
    const outside = await page.$$eval("#picture .outside-step title", (all) => all.map((title) => title.textContent));
    assert.deepEqual(outside, [`frame 1 of the walk at ${rangeText(36, 46)}: ${words[0]}`,
      `frame 2 of the walk at ${rangeText(47, 367)}: ${words[1]}`]);
    // And beside the map's rows of those steps.
    await settled(page, "#map");
    const notes = await page.$$eval("#map tbody tr.outside th", (all) => all.map((th) =>
      getComputedStyle(th, "::after").content));
    assert.deepEqual(notes, words.map((word) => `" · ${word}"`));
    // A megabyte of data beside a 12-byte header: the data is drawn compressed, with a break.
    const large = path.join(dir, "large-data.wav");
    fs.writeFileSync(large, Buffer.concat([riff(4 + 24 + 8 + (1 << 20)), formatChunk(), chunk("data", 1 << 20, Buffer.alloc(1 << 20))]));
    await choose(page, large);
    const drawn = await pieces();
    assert.deepEqual(drawn.map((piece) => piece.compressed), [false, false, true]);
    assert.ok(drawn.every((piece) => piece.width >= 4), `no chunk too thin to see: ${JSON.stringify(drawn)}`);
    assert.equal(await page.$$eval("#picture .break", (all) => all.length), 1);
    assert.equal(await page.$$eval("#picture .outside-step", (all) => all.length), 0);
  } finally {
    await close();
  }
});

test("try it without a file: the built-in examples walk as the programs walk them", async () => {
  const { page, close } = await openPage(`file://${pagePath}`);
  try {
    for (const [button, name] of [["#example-sound", "example.wav"], ["#example-out-of-step", "out-of-step.wav"]]) {
      const before = await page.evaluate(() => window.painted);
      await page.click(button);
      await page.waitForFunction((count) => window.painted > count, before);
      const report = await saved(page);
      const native = walkNatively(name, examples);
      assert.deepEqual(report, native.report, name);
      assert.equal(await page.textContent("#file-verdict"), capital(layoutNatively(name, examples).verdict));
    }
  } finally {
    await close();
  }
});

test("several files or a folder: a table, worst first, sortable; a row shows its file", async () => {
  const folder = path.join(dir, "folder");
  fs.mkdirSync(folder, { recursive: true });
  const files = {
    "a-sound.wav": workedExample,
    "b-truncated.wav": workedExample.subarray(0, 100),
    "c-text.txt": Buffer.from("not a WAVE file\n"),
    "d-streamed.wav": Buffer.concat([riff(0xFFFFFFFF), formatChunk(), chunk("data", 0xFFFFFFFF, Buffer.alloc(40))]),
    "e-sound.wav": extensible,
  };
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
  const { page, errors, close } = await openPage(served);
  try {
    await page.setInputFiles("#file-input", Object.keys(files).map((name) => path.join(folder, name)));
    await page.waitForFunction(() => window.tabled > 0);
    const rows = await page.$$eval("#folder-table tbody tr[data-file]", (all) => all.map((row) =>
      Array.from(row.cells, (cell) => cell.textContent)));
    const native = (name) => layoutNatively(name, folder);
    assert.deepEqual(rows.map((row) => row[0]), ["b-truncated.wav", "c-text.txt", "d-streamed.wav", "e-sound.wav",
      "a-sound.wav"], "not sound first, the most errors first, then warned, then sound");
    for (const row of rows) assert.equal(row[1], native(row[0]).verdict);
    assert.deepEqual(rows.map((row) => row[4]), ["walk follows", "walk rejects", "walk leaves at 44",
      "walk leaves at 36", "walk follows"].map((walk) => walk.replace("walk ", "")));
    assert.match(await page.textContent("#folder-summary"), /^5 files: 1 sound, 2 sound with warnings, 2 not sound, 0 unreadable/);
    await page.click('#folder-table thead button[data-sort="name"]');
    assert.equal(await page.textContent("#folder-table tbody tr[data-file] th"), "a-sound.wav");
    // A row: its file, as one file is shown.
    const before = await page.evaluate(() => window.painted);
    await page.click("#folder-table tbody tr[data-file] >> text=b-truncated.wav");
    await page.waitForFunction((count) => window.painted > count, before);
    assert.equal(await page.textContent("#file-verdict"), capital(native("b-truncated.wav").verdict));
    assert.deepEqual(await saved(page), walkNatively("b-truncated.wav", folder).report);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test("readable at 390 and 1280 px: no line cut, every column of the map in reach", async (t) => {
  for (const width of [390, 1280]) {
    await t.test(`${width} px`, async () => {
      const { page, close } = await openPage(served, width);
      try {
        const long = path.join(dir, "a file name long enough to run past the report's box at any width.wav");
        fs.writeFileSync(long, extensible);
        await choose(page, long);
        await settled(page, "#report");
        // Scrolled fully sideways, the end of the longest line is in the box.
        const reach = await page.evaluate(() => {
          const box = document.getElementById("report");
          const lines = Array.from(box.querySelectorAll(".line"));
          const longest = lines.reduce((best, line) => (line.scrollWidth > best.scrollWidth ? line : best));
          box.scrollLeft = box.scrollWidth;
          const range = document.createRange();
          range.selectNodeContents(longest);
          const end = range.getBoundingClientRect().right;
          return { end, right: box.getBoundingClientRect().right, scrolls: box.scrollWidth > box.clientWidth };
        });
        assert.ok(reach.end <= reach.right + 1, `the line ends at ${reach.end}, the box at ${reach.right}`);
        // The map's last column can be scrolled into view within its box.
        const column = await page.evaluate(() => {
          const box = document.getElementById("map-box");
          box.scrollLeft = box.scrollWidth;
          const cell = document.querySelector("#map tbody tr[data-step] td.lines");
          const cellBox = cell.getBoundingClientRect();
          const boxRect = box.getBoundingClientRect();
          return { left: cellBox.left, right: cellBox.right, boxLeft: boxRect.left, boxRight: boxRect.right,
            overflow: getComputedStyle(box).overflowX };
        });
        assert.equal(column.overflow, "auto");
        assert.ok(column.right <= column.boxRight + 1 && column.left >= column.boxLeft - 1, JSON.stringify(column));
      } finally {
        await close();
      }
    });
  }
});

test("the pop-up of skipped bytes: its heading once, closed by a new choice; a chunk inside skipped data is marked", async () => {
  const { page, close } = await openPage(served);
  try {
    await choose(page, path.join(dir, "worked-example.wav"));
    await page.click("#step-2 button.peek");
    await page.waitForSelector("#peek:not([hidden])");
    assert.equal(await page.textContent("#peek-heading"), `Bytes ${rangeText(44, 143)}, skipped by the walk`);
    await page.click("#line-3");
    assert.ok(await page.isHidden("#peek"), "a new choice closes the pop-up");
    // out-of-step.wav: the data chunk's bytes lie in frame 2's skipped data.
    await choose(page, path.join(examples, "out-of-step.wav"));
    await settled(page, "#layout");
    await page.click("#chunk-3");
    await page.waitForSelector("#peek:not([hidden])");
    assert.equal(await page.getAttribute("#step-3 button.peek", "class"), "peek marked");
    assert.match(await page.textContent("#peek-heading"), /^Bytes 72–327 \(0x48–0x147\), the first 256 of 296, where the marked bytes begin/);
    assert.equal(await page.$$eval("#peek-bytes .byte.marked", (all) => all.length), 256);
  } finally {
    await close();
  }
});

test("a file that changes during its walk ends the walk with a message, and the next choice walks", async () => {
  // 2 GiB, sparse: the walk is still reading when the change lands, however late the page's
  // progress is seen on a busy machine (a walk of 256 MiB could end first, and the test hang).
  // The change stops the walk at its next read, so the size costs no time.
  const size = 2 * 1024 * 1024 * 1024;
  const big = path.join(dir, "growing.wav");
  fs.writeFileSync(big, Buffer.concat([riff(size - 8), formatChunk(), chunk("data", size - 44)]));
  fs.truncateSync(big, size);
  const { page, errors, close } = await openPage(served);
  try {
    await page.setInputFiles("#file-input", big);
    await page.waitForFunction(() => document.getElementById("progress").value > 0);
    fs.appendFileSync(big, Buffer.from([0]));
    await page.waitForFunction(() => /^The file changed or could not be read/.test(document.getElementById("status").textContent),
      null, { timeout: 120000 }).catch(async (error) => {
      throw new Error(`${error.message}; the status says: ${await page.textContent("#status")}`);
    });
    assert.ok(await page.isHidden("#progress-row"));
    await choose(page, path.join(dir, "worked-example.wav"));
    assert.match(await page.textContent("#status"), /^Walked worked-example\.wav in /);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(big, { force: true });
  }
});

test("every choice walks: the same file again, changed or not, after Cancel and after a failure", async () => {
  const { page, errors, close } = await openPage(served);
  const edited = path.join(dir, "edit.wav");
  const big = path.join(dir, "cancelled.wav");
  try {
    fs.writeFileSync(edited, workedExample);
    await choose(page, edited);
    assert.deepEqual(await saved(page), walkNatively("edit.wav").report);
    // Changed on disk, chosen again: the new file's report.
    fs.writeFileSync(edited, Buffer.concat([riff(148), formatChunk(), chunk("data", 100, Buffer.alloc(100)),
      chunk("LIST", 4, Buffer.from("INFO"))]));
    await choose(page, edited);
    assert.deepEqual(await saved(page), walkNatively("edit.wav").report);
    // Unchanged, chosen again: walked again.
    await choose(page, edited);
    // A walk cancelled half-way, then the same file as before. 2 GiB, sparse: still walking
    // when the click lands, however busy the machine; the cancel ends it at once.
    const bigSize = 2 * 1024 * 1024 * 1024;
    fs.writeFileSync(big, Buffer.concat([riff(bigSize - 8), formatChunk(), chunk("data", bigSize - 44)]));
    fs.truncateSync(big, bigSize);
    await page.setInputFiles("#file-input", big);
    await page.click("#cancel");
    assert.equal(await page.textContent("#status"), "Cancelled.");
    await choose(page, edited);
    assert.match(await page.textContent("#status"), /^Walked edit\.wav in /);
    // A walk that fails, chosen again.
    fs.writeFileSync(edited, Buffer.from("RIFX"));
    await choose(page, edited);
    assert.equal(await page.getAttribute("#outcome", "data-code"), "-2");
    await choose(page, edited);
    assert.equal(await page.evaluate(() => window.painted), 6);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    fs.rmSync(big, { force: true });
  }
});

test("a hex viewer's basics: hex and ASCII, fields named, skipped bytes on demand, format tags", async () => {
  const { page, close } = await openPage(served);
  try {
    await choose(page, path.join(dir, "worked-example.wav"));
    assert.equal(await page.textContent("#step-0 td.ascii"), "RIFF....WAVE");
    assert.match(await page.getAttribute('#step-0 .byte[data-offset="4"]', "title"), /^length, byte 4 \(0x4\)/);
    assert.match(await page.getAttribute('#step-1 .byte[data-offset="20"]', "title"), /^format tag, byte 20/);
    // The tag's name stands beside its line, not in it.
    const format = await page.$$eval("#report .line", (lines) => lines.filter((line) => line.textContent.startsWith("Format:"))
      .map((line) => [line.textContent, line.dataset.note]));
    assert.deepEqual(format, [["Format:      0001", "PCM"]]);
    // Selecting a line names its field and bytes.
    await page.click("#line-2");
    await page.waitForFunction(() => document.getElementById("selection").textContent.startsWith("Line 3"));
    assert.equal(await page.textContent("#selection"), "Line 3: bytes 4–7 (0x4–0x7), the length.");
    // A header byte selects its field and the line that shows it; a field no line shows is named.
    await page.click('#step-1 .byte[data-offset="25"]');
    await page.waitForFunction(() => document.getElementById("selection").textContent.startsWith("Line 11"));
    assert.equal(await page.textContent("#selection"), "Line 11: bytes 24–27 (0x18–0x1B), the sample rate.");
    assert.equal(await page.getAttribute("#report", "aria-activedescendant"), "line-10");
    await page.click('#step-1 .char[data-offset="29"]');
    assert.equal(await page.textContent("#selection"),
      "Format chunk: bytes 28–31 (0x1C–0x1F), the average bytes per second, which no line shows.");
    // The data skipped by reading, read from the file when asked.
    await page.click("#step-2 button.peek");
    await page.waitForSelector("#peek:not([hidden])");
    assert.equal(await page.$$eval("#peek-bytes tr", (rows) => rows.length), 7);
  } finally {
    await close();
  }
});

test("on a phone's width, the selected bytes scroll into view", async () => {
  const { page, close } = await openPage(served, 390);
  try {
    await choose(page, path.join(dir, "worked-example.wav"));
    const line = await page.$$eval("#report .line", (lines) => lines.findIndex((l) => l.textContent.startsWith("Sample-Freq:")));
    await page.click(`#line-${line}`);
    await page.waitForSelector("#map .byte.marked");
    const marked = await page.$("#map .byte.marked");
    assert.equal(await marked.getAttribute("data-offset"), "24");
    assert.ok(await marked.evaluate((byte) => {
      const box = byte.getBoundingClientRect();
      // Within a pixel: a box may stand a fraction of one past the edge it was scrolled to.
      return box.top >= -1 && box.bottom <= window.innerHeight + 1 && box.left >= -1 && box.right <= window.innerWidth + 1;
    }), "the first marked byte is in view");
  } finally {
    await close();
  }
});

// Many steps, all reachable: the page asks for the lines and rows in view as they come. A million
// chunks make five million lines, a list far taller than a browser lays out: its scroll is scaled.
const emptyChunks = (count) => {
  const chunks = Buffer.alloc(8 * count);
  for (let i = 0; i < count; i++) chunks.write("JUNK", 8 * i, "latin1");
  return Buffer.concat([riff(4 + 24 + chunks.length), formatChunk(), chunks]);
};
for (const [name, frames, bytes] of [
  ["20,000 empty chunks", 20000, () => emptyChunks(20000)],
  ["1,000,000 empty chunks", 1000000, () => emptyChunks(1000000)],
  // A format chunk of 40 bytes whose rest is read as a frame that skips into the data chunk's
  // body, made of empty 8-byte headers: every step outside the chunks.
  ["100,000 frames out of step", 100001, () => {
    const count = 100000;
    const data = Buffer.concat(Array.from({ length: count }, (_, i) => Buffer.from([0x61, 0x62 + (i % 2), 0x63, 0x64, 0, 0, 0, 0])));
    // The rest of the format chunk: a frame at 36 whose 36 bytes end where the data's body starts.
    const rest = Buffer.concat([Buffer.from("skip"), u32(36), Buffer.alloc(16)]);
    return Buffer.concat([riff(4 + 48 + 12 + 8 + data.length), formatChunk(40, rest),
      chunk("fact", 4, u32(count)), chunk("data", data.length, data)]);
  }],
]) {
  test(`${name}: every line and every step is there, drawn as it comes into view`, async () => {
    const file = path.join(dir, "many.wav");
    fs.writeFileSync(file, bytes());
    const native = walkNatively("many.wav");
    const nativeLines = native.report.toString("latin1").split("\n");
    const shownLine = (index) => nativeLines[index].replace(/[\x00-\x1f\x7f]/g, "?");
    const { page, close } = await openPage(served);
    // Scrolls the box to a fraction of its way and gives the drawn rows' ids' numbers and texts.
    const scrollTo = async (box, rows, fraction) => {
      // The scroll event comes before the next frame; the list draws on it.
      await page.$eval(box, (element, part) => {
        element.scrollTop = Math.round((element.scrollHeight - element.clientHeight) * part);
        return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      }, fraction);
      await settled(page, box);
      return page.$$eval(rows, (all) => all.map((row) => [Number(/\d+$/.exec(row.id)[0]), row.textContent]));
    };
    try {
      await choose(page, file);
      const steps = await page.evaluate(() => document.querySelectorAll("#map tbody tr").length);
      assert.ok(steps < 500, "only the rows in view are drawn");
      await scrollTo("#map-box", "#map tbody tr[data-step]", 1);
      await page.waitForSelector(`#map tbody tr[data-step="${frames + 1}"]:not(.waiting)`);
      assert.equal(await page.textContent(`#step-${frames + 1} th`).then((text) => text.split(" ·")[0]), `frame ${frames}`);
      const lines = nativeLines.length - 1;
      const atEnd = await scrollTo("#report", "#report .line", 1);
      assert.deepEqual(atEnd.at(-1), [lines - 1, "return code=1"], "the last line is drawn last");
      assert.ok(await page.$eval(`#line-${lines - 1}`, (line) => {
        const box = document.getElementById("report").getBoundingClientRect();
        const shown = line.getBoundingClientRect();
        return shown.top >= box.top && shown.bottom <= box.bottom + 1;
      }), "and is in view at the end of the scroll");
      for (const [index, text] of atEnd) assert.equal(text, shownLine(index));
      // A click on the last frame's position line marks its step's bytes.
      await page.click(`#line-${lines - 4}`);
      await page.waitForFunction(() => document.getElementById("selection").textContent.startsWith("Line"));
      const end = Number(/read pos=(\d+)/.exec(nativeLines[lines - 4])[1]);
      const start = Number(/read pos=(\d+)/.exec(nativeLines[lines - 9])[1]);
      assert.equal(await page.textContent("#selection"), `Line ${lines - 3}: bytes ${rangeText(start, end - 1)}.`);
      // Lines on the way, reached by scrolling there: each where it belongs, none missing.
      for (const fraction of [0.5, 0.9]) {
        const drawn = await scrollTo("#report", "#report .line", fraction);
        const near = Math.round(fraction * lines);
        assert.ok(drawn[0][0] <= near && near <= drawn.at(-1)[0] + 40, `line ${near} near ${drawn[0][0]}`);
        drawn.forEach(([index, text], i) => {
          assert.equal(index, drawn[0][0] + i, "lines in a row");
          assert.equal(text, shownLine(index));
        });
      }
      // A line selected by the keyboard at the middle is scrolled into view.
      const middle = Math.floor(lines / 2);
      await page.click(`#line-${(await scrollTo("#report", "#report .line", 0.5))[40][0]}`);
      await page.keyboard.press("ArrowDown");
      await page.waitForSelector("#report .line.selected");
      assert.ok(Math.abs(Number((await page.getAttribute("#report .line.selected", "id")).slice(5)) - middle) < 80);
      assert.deepEqual(await saved(page), native.report);
    } finally {
      await close();
      fs.rmSync(file);
    }
  });
}

test("nothing but the page itself is asked of the server", () => {
  assert.ok(requests.length > 0 && requests.every((url) => url === "/"), `asked: ${requests}`);
});

test("a 256 MiB file: read in slices, the progress bar moves and the page answers meanwhile", async () => {
  const size = 256 * 1024 * 1024;
  const big = path.join(dir, "big.wav");
  const head = Buffer.concat([riff(size - 8), formatChunk(), chunk("data", size - 44)]);
  fs.writeFileSync(big, head);
  fs.truncateSync(big, size); // sparse: the data reads as zeros
  const { page, asked, close } = await openPage(served);
  try {
    // The page's own thread answers while the worker walks: it takes each slice's progress and
    // moves the bar, which an observer of the bar notes, whatever the machine's speed.
    await page.evaluate(() => {
      const bar = document.getElementById("progress");
      window.progressSeen = [];
      new MutationObserver(() => window.progressSeen.push(bar.value))
        .observe(bar, { attributes: true, attributeFilter: ["value"] });
    });
    await page.setInputFiles("#file-input", big);
    await page.waitForSelector("#result", { state: "visible", timeout: 120000 });
    const between = new Set((await page.evaluate(() => window.progressSeen)).filter((value) => value > 0 && value < size));
    assert.ok(between.size >= 2, `the bar stood between its ends at ${between.size} places`);
    assert.deepEqual(await saved(page), walkNatively("big.wav").report);
    assert.deepEqual(asked, []);
  } finally {
    await close();
    fs.rmSync(big);
  }
});

test("past 4 GiB: the page's positions are exact, as the native program's", async () => {
  // Two sparse data chunks of almost 2 GiB each and a small chunk after them, at 4 GiB and more.
  const chunkSize = 0x7ffffff0;
  const size = 36 + 2 * (8 + chunkSize) + 12;
  const huge = path.join(dir, "huge.wav");
  fs.writeFileSync(huge, Buffer.concat([riff(size - 8), formatChunk(), chunk("data", chunkSize)]));
  const tail = Buffer.concat([chunk("data", chunkSize)]);
  const fd = fs.openSync(huge, "r+");
  fs.writeSync(fd, tail, 0, tail.length, 36 + 8 + chunkSize);
  const last = chunk("tail", 4, Buffer.from("end!"));
  fs.writeSync(fd, last, 0, last.length, size - last.length);
  fs.closeSync(fd);
  const { page, close } = await openPage(served);
  try {
    const shown = await walkInPage(page, huge);
    const native = walkNatively("huge.wav");
    assert.deepEqual(shown.report, native.report);
    assert.ok(native.report.toString().includes(`last read pos=${size}\n`), "a walk past 4 GiB");
    assert.deepEqual(shown.rows.at(-1), ["frame 3", rangeText(size - 12, size - 1)]);
  } finally {
    await close();
    fs.rmSync(huge);
  }
});

test("keyboard alone: choose a file, read the report line by line, step through the map", async () => {
  const { page, close } = await openPage(served);
  try {
    await page.keyboard.press("Tab"); // the file button is the first control
    assert.equal(await page.evaluate(() => document.activeElement.id), "file-input");
    const chooser = page.waitForEvent("filechooser");
    await page.keyboard.press("Enter");
    const before = await page.evaluate(() => window.painted);
    await (await chooser).setFiles(path.join(dir, "worked-example.wav"));
    await page.waitForFunction((count) => window.painted > count, before);
    await page.focus("#save");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "report");
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction((line) => document.getElementById("report").getAttribute("aria-activedescendant") === `line-${line}`, i);
    }
    // The third line, "Laenge:      136", came from bytes 4 to 7.
    assert.deepEqual(await page.$$eval(".byte.marked", (bytes) => bytes.map((b) => b.dataset.offset)),
      ["4", "5", "6", "7"]);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "step-0");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.activeElement.id === "step-2");
    assert.deepEqual(await page.$$eval("#report .linked", (lines) => lines.map((l) => l.textContent)),
      ["frame count=1", "Kennung: 61746164 data", "Laenge:  100", "after frame=1 read pos=144 0x90", ""]);
  } finally {
    await close();
  }
});
