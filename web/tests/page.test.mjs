// SPDX-License-Identifier: MIT
// The page in Debian's chromium, headless, driven by playwright-core: every case is walked by the
// page and by the native program, and the report's bytes, the messages and the return code must
// be the same; the map's rows must stand where the report's positions put them. The page is
// opened from disk and from a server on 127.0.0.1, and must ask for nothing beyond itself.
//
//   QUENDAL_PAGE=build-web/quendal-1.2.0-web.html QUENDAL_NATIVE=build/quendal node --test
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

// Each case: the file, and the map's rows as [step, first byte, last byte].
const cases = [
  { name: "worked-example.wav", bytes: workedExample,
    rows: [["RIFF header", 0, 11], ["format chunk", 12, 35], ["frame 1", 36, 143]] },
  { name: "rifx.wav", bytes: Buffer.concat([riff(136, "RIFX"), formatChunk()]),
    rows: [["RIFF header", 0, 11], ["not walked", 12, 35]] },
  { name: "format-40.wav",
    bytes: Buffer.concat([riff(80), formatChunk(40, Buffer.alloc(24, 0)), chunk("data", 4, Buffer.from("wxyz"))]),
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

let browser;
let server;
let served;
let requests;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-web-"));

before(async () => {
  assert.ok(fs.existsSync(pagePath), `no page at ${pagePath}: set QUENDAL_PAGE`);
  assert.ok(fs.existsSync(nativeProgram), `no program at ${nativeProgram}: set QUENDAL_NATIVE`);
  for (const c of cases) fs.writeFileSync(path.join(dir, c.name), c.bytes);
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
async function openPage(address) {
  const context = await browser.newContext({ acceptDownloads: true });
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
  // Counts the walks painted, so that a test can wait for the next one.
  await page.evaluate(() => {
    window.painted = 0;
    document.addEventListener("quendal-painted", () => { window.painted++; });
  });
  return { page, asked, errors, close: () => context.close() };
}

// Chooses the file and waits until its walk is painted.
async function choose(page, file) {
  const before = await page.evaluate(() => window.painted);
  await page.setInputFiles("#file-input", file);
  await page.waitForFunction((count) => window.painted > count, before, { timeout: 120000 });
}

async function walkInPage(page, file) {
  await choose(page, file);
  const download = page.waitForEvent("download");
  await page.click("#save");
  const saved = fs.readFileSync(await (await download).path());
  return {
    report: saved,
    code: Number(await page.getAttribute("#outcome", "data-code")),
    errors: (await page.isHidden("#errors-box")) ? "" : await page.textContent("#errors"),
    lines: await page.$$eval("#report .line", (lines) => lines.map((line) => line.textContent)),
    rows: await page.$$eval("#map tbody tr[data-step]", (rows) => rows.map((row) => [
      row.cells[0].textContent, row.cells[1].textContent])),
  };
}

function walkNatively(name) {
  const run = spawnSync(nativeProgram, [name], { cwd: dir });
  // The exit status is 8 bits; the return code is its signed value.
  return { report: run.stdout, errors: run.stderr.toString(), code: run.status > 127 ? run.status - 256 : run.status };
}

const hex = (value) => `0x${value.toString(16).toUpperCase()}`;
const rangeText = (first, last) => (last < first ? "none"
  : `${first.toLocaleString("en")}–${last.toLocaleString("en")} (${hex(first)}–${hex(last)})`);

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

// Three files: one the walk follows, one it leaves (WAVE_FORMAT_EXTENSIBLE), one it rejects. The
// page's verdict must be quendal-layout's, its layout the file's chunks, and a chosen chunk's
// bytes marked.
const extensible = Buffer.concat([riff(80), formatChunk(40, Buffer.alloc(24, 0)),
  chunk("data", 4, Buffer.from("wxyz"))]);
const layoutCases = [
  { name: "worked-example.wav", kind: "follows", outside: [],
    chunks: [["RIFF header \"RIFF\"", 0, 11], ["\"fmt \"", 12, 35], ["\"data\"", 36, 143]], choose: 2 },
  // The walk reads the format chunk's last 24 bytes as three empty frames, and is back at a chunk
  // with frame 4.
  { name: "format-40.wav", kind: "leaves", outside: ["frame 1", "frame 2", "frame 3"],
    chunks: [["RIFF header \"RIFF\"", 0, 11], ["\"fmt \"", 12, 59], ["\"data\"", 60, 71]], choose: 2 },
  { name: "rifx.wav", kind: "rejected", outside: [], chunks: [["RIFF header \"RIFX\"", 0, 11],
    ["\"fmt \"", 12, 35]], choose: 0 },
];

test("why the walk went wrong: the verdict above the report, the file's own chunks beside the map", async (t) => {
  fs.writeFileSync(path.join(dir, "format-40.wav"), extensible);
  const { page, errors, close } = await openPage(served);
  try {
    for (const c of layoutCases) {
      await t.test(c.name, async () => {
        await walkInPage(page, path.join(dir, c.name));
        const native = spawnSync(nativeLayout, [c.name], { cwd: dir }).stdout.toString();
        const words = /^verdict: {2}(.*)$/m.exec(native)[1];
        assert.equal(await page.textContent("#verdict"), words[0].toUpperCase() + words.slice(1) + ".");
        assert.equal(await page.getAttribute("#verdict", "data-kind"), c.kind);
        // The verdict stands above the report.
        assert.ok(await page.evaluate(() => document.getElementById("verdict").compareDocumentPosition(
          document.getElementById("report")) & Node.DOCUMENT_POSITION_FOLLOWING));
        const chunks = await page.$$eval("#layout tbody tr[data-chunk]", (rows) => rows.map((row) => [
          row.cells[0].textContent, row.cells[1].textContent]));
        assert.deepEqual(chunks, c.chunks.map(([label, first, last]) => [label, rangeText(first, last)]));
        assert.deepEqual(await page.$$eval("#map tbody tr.outside th", (cells) => cells.map((th) => th.textContent)),
          c.outside);
        // Choosing a chunk marks its bytes in the map.
        const [, first, last] = c.chunks[c.choose];
        await page.click(`#chunk-${c.choose}`);
        assert.ok((await page.textContent("#selection")).includes(`bytes ${rangeText(first, last)}`));
        const marked = await page.$$eval(".byte.marked", (bytes) => bytes.map((b) => Number(b.dataset.offset)));
        assert.ok(marked.length > 0, "bytes are marked");
        assert.ok(marked.every((offset) => offset >= first && offset <= last), `marked ${marked}`);
        assert.ok(marked.includes(first), "the chunk's first byte is marked");
      });
    }
    assert.deepEqual(errors, [], "errors in the page");
  } finally {
    await close();
  }
});

async function saved(page) {
  const download = page.waitForEvent("download");
  await page.click("#save");
  return fs.readFileSync(await (await download).path());
}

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
    // A walk cancelled half-way, then the same file as before.
    fs.writeFileSync(big, Buffer.concat([riff(512 * 1024 * 1024 - 8), formatChunk(), chunk("data", 512 * 1024 * 1024 - 44)]));
    fs.truncateSync(big, 512 * 1024 * 1024);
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
    await walkInPage(page, path.join(dir, "worked-example.wav"));
    assert.equal(await page.textContent("#step-0 td.ascii"), "RIFF\u00b7\u00b7\u00b7\u00b7WAVE".replace(/\u00b7/g, "."));
    assert.match(await page.getAttribute('#step-0 .byte[data-offset="4"]', "title"), /^length, byte 4 \(0x4\)/);
    assert.match(await page.getAttribute('#step-1 .byte[data-offset="20"]', "title"), /^format tag, byte 20/);
    // The tag's name stands beside its line, not in it.
    const format = await page.$$eval("#report .line", (lines) => lines.filter((line) => line.textContent.startsWith("Format:"))
      .map((line) => [line.textContent, line.dataset.note]));
    assert.deepEqual(format, [["Format:      0001", "PCM"]]);
    // Selecting a line names its field and bytes.
    await page.click("#line-2");
    assert.equal(await page.textContent("#selection"), "Line 3: bytes 4–7 (0x4–0x7), the length.");
    // A header byte selects its field and the line that shows it; a field no line shows is named.
    await page.click('#step-1 .byte[data-offset="25"]');
    assert.equal(await page.textContent("#selection"), "Line 11: bytes 24–27 (0x18–0x1B), the sample rate.");
    assert.equal(await page.getAttribute("#report", "aria-activedescendant"), "line-10");
    await page.click('#step-1 .char[data-offset="29"]');
    assert.equal(await page.textContent("#selection"),
      "format chunk: bytes 28–31 (0x1C–0x1F), the average bytes per second, which no line shows.");
    // The data skipped by reading, read from the file when asked.
    await page.click("#step-2 button.peek");
    await page.waitForSelector("#peek:not([hidden])");
    assert.match(await page.textContent("#peek-heading"), /^Bytes 44–143 \(0x2C–0x8F\)/);
    assert.equal(await page.$$eval("#peek-bytes tr", (rows) => rows.length), 7);
  } finally {
    await close();
  }
});

test("on a phone's width, the selected bytes scroll into view", async () => {
  const { page, close } = await openPage(served);
  try {
    await page.setViewportSize({ width: 390, height: 844 });
    await walkInPage(page, path.join(dir, "worked-example.wav"));
    const line = await page.$$eval("#report .line", (lines) => lines.findIndex((l) => l.textContent.startsWith("Sample-Freq:")));
    await page.click(`#line-${line}`);
    const marked = await page.$("#map .byte.marked");
    assert.equal(await marked.getAttribute("data-offset"), "24");
    assert.ok(await marked.evaluate((byte) => {
      const box = byte.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth;
    }), "the first marked byte is in view");
  } finally {
    await close();
  }
});

test("20,000 chunks: every line and every step is there, drawn as it comes into view", async () => {
  const chunks = 20000;
  const many = path.join(dir, "many.wav");
  fs.writeFileSync(many, Buffer.concat([riff(4 + 24 + 8 * chunks), formatChunk(),
    Buffer.concat(Array.from({ length: chunks }, () => chunk("JUNK", 0)))]));
  const { page, close } = await openPage(served);
  try {
    await choose(page, many);
    await page.$eval("#map-box", (box) => { box.scrollTop = box.scrollHeight; });
    await page.waitForSelector(`#map tbody tr[data-step="${chunks + 1}"]`);
    assert.equal(await page.textContent(`#step-${chunks + 1} th`), `frame ${chunks}`);
    await page.$eval("#report", (box) => { box.scrollTop = box.scrollHeight; });
    const lines = 1 + 5 + 9 + 5 * chunks + 2;
    await page.waitForSelector(`#line-${lines - 1}`);
    assert.equal(await page.textContent(`#line-${lines - 1}`), "return code=1");
    // A click on the last frame's position line marks its step's bytes.
    await page.click(`#line-${lines - 4}`);
    assert.equal(await page.textContent("#selection"), `Line ${lines - 3}: bytes ${rangeText(36 + 8 * (chunks - 1), 36 + 8 * chunks - 1)}.`);
  } finally {
    await close();
    fs.rmSync(many);
  }
});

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
    await page.setInputFiles("#file-input", big);
    // The page answers while the worker walks: each evaluate below is an answer of the page's
    // own thread, and the progress bar is seen between its ends.
    let seen = 0;
    while (!(await page.isVisible("#result"))) {
      const value = await page.evaluate(() => document.getElementById("progress").value);
      if (value > 0 && value < size) seen++;
      await page.waitForTimeout(20);
    }
    assert.ok(seen >= 2, `the progress bar was seen between its ends ${seen} times`);
    const download = page.waitForEvent("download");
    await page.click("#save");
    const saved = fs.readFileSync(await (await download).path());
    assert.deepEqual(saved, walkNatively("big.wav").report);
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
    await (await chooser).setFiles(path.join(dir, "worked-example.wav"));
    await page.waitForSelector("#result:not([hidden])");
    await page.focus("#save");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "report");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    // The third line, "Laenge:      136", came from bytes 4 to 7.
    assert.equal(await page.getAttribute("#report", "aria-activedescendant"), "line-2");
    assert.deepEqual(await page.$$eval(".byte.marked", (bytes) => bytes.map((b) => b.dataset.offset)),
      ["4", "5", "6", "7"]);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "step-0");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.id), "step-2");
    assert.deepEqual(await page.$$eval("#report .linked", (lines) => lines.map((l) => l.textContent)),
      ["frame count=1", "Kennung: 61746164 data", "Laenge:  100", "after frame=1 read pos=144 0x90", ""]);
  } finally {
    await close();
  }
});
