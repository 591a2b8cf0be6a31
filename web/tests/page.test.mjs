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
  return { page, asked, errors, close: () => context.close() };
}

async function walkInPage(page, file) {
  await page.setInputFiles("#file-input", file);
  await page.waitForSelector("#result:not([hidden])", { timeout: 120000 });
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
