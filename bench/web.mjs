// SPDX-License-Identifier: MIT
// Benchmarks the page in headless chromium, each figure the median of a few runs:
//   - 20,000 chunks (80,000 report lines): from the choice of the file to the painted report and
//     map, by the page's clock and from outside (Playwright, from setInputFiles to the page's
//     "quendal-painted" event); target within 1 s;
//   - a click on a report line and on a map row: from the click to the next painted frame;
//     target within 100 ms;
//   - the map's rows: how many steps it holds against the frames the report counts;
//   - 256 MiB: the page's walk against the browser's read floor in the same run (a worker that
//     only reads the file in the page's 16 MiB slices with FileReaderSync); target within 1.25x;
//   - the native program on the same 256 MiB, and the page's peak memory (the highest resident
//     size of any chromium process, VmHWM) for a 16 MiB and a 256 MiB file.
// Needs the page, the native program and web/tests' node_modules:
//
//   node bench/web.mjs [--runs N]
// with QUENDAL_PAGE (default build-web/quendal-<version>-web.html) and QUENDAL_NATIVE
// (default build/quendal). Nothing here judges a time; the summary says whether each target
// holds in this run.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
const require = createRequire(path.join(root, "web/tests/package.json"));
const { chromium } = require("playwright-core");
const version = fs.readFileSync(path.join(root, "VERSION"), "utf8").trim();
const pagePath = path.resolve(process.env.QUENDAL_PAGE ?? path.join(root, `build-web/quendal-${version}-web.html`));
const native = path.resolve(process.env.QUENDAL_NATIVE ?? path.join(root, "build/quendal"));
const runs = Number(process.argv[process.argv.indexOf("--runs") + 1] || 3) || 3;
const SLICE_BYTES = 16 * 1024 * 1024; // the page's slice, web/worker.js

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-bench-web-"));
const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value >>> 0); return b; };
const formatChunk = Buffer.concat([Buffer.from("fmt "), u32(16), Buffer.from([1, 0, 2, 0]), u32(44100),
  u32(176400), Buffer.from([4, 0, 16, 0])]);
function wave(name, size) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, Buffer.concat([Buffer.from("RIFF"), u32(size - 8), Buffer.from("WAVE"), formatChunk,
    Buffer.from("data"), u32(size - 44)]));
  fs.truncateSync(file, size);
  fs.readFileSync(file); // in the page cache, as for the native runs
  return file;
}
function manyChunks(name, count) {
  const file = path.join(dir, name);
  const chunks = Buffer.alloc(12 * count);
  for (let i = 0; i < count; i++) {
    chunks.write("tiny", 12 * i);
    chunks.writeUInt32LE(4, 12 * i + 4);
    chunks.write("abcd", 12 * i + 8);
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from("RIFF"), u32(4 + 24 + chunks.length), Buffer.from("WAVE"),
    formatChunk, chunks]));
  return file;
}
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The highest peak resident size among the processes below this one (the browser's), in KiB.
function chromiumPeak() {
  let peak = 0;
  const children = (p) => {
    try { return fs.readFileSync(`/proc/${p}/task/${p}/children`, "utf8").trim().split(/\s+/).filter(Boolean); }
    catch { return []; }
  };
  const visit = (p) => {
    try {
      const hwm = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/status`, "utf8"));
      if (hwm) peak = Math.max(peak, Number(hwm[1]));
    } catch { /* gone */ }
    children(p).forEach(visit);
  };
  children(process.pid).forEach(visit);
  return peak;
}

async function openPage() {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`file://${pagePath}`);
  // As a person would: the page has loaded, with its walk ready, before a file is chosen.
  await page.waitForSelector("body[data-ready]");
  await page.evaluate(() => {
    window.painted = 0;
    document.addEventListener("quendal-painted", () => { window.painted++; });
  });
  return { browser, page };
}

// Chooses the file; the page's own time and the time seen from outside, in ms.
async function walkInPage(page, file) {
  const before = await page.evaluate(() => window.painted);
  const started = performance.now();
  await page.setInputFiles("#file-input", file);
  await page.waitForFunction((count) => window.painted > count, before, { timeout: 600000, polling: 5 });
  const outside = performance.now() - started;
  return { inside: Number(await page.getAttribute("#status", "data-milliseconds")), outside };
}

// From a click on the element to the next painted frame, by the page's clock, in ms.
function clickToPaint(page, selector) {
  return page.evaluate((target) => new Promise((resolve) => {
    const element = document.querySelector(target);
    const started = performance.now();
    element.click();
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
  }), selector);
}

// The browser's floor: the file read in the page's slices by a worker that does nothing else.
async function readFloor(page, file) {
  await page.evaluate(() => {
    if (document.getElementById("floor-input")) return;
    const input = document.createElement("input");
    input.type = "file";
    input.id = "floor-input";
    input.hidden = true;
    document.body.appendChild(input);
  });
  await page.setInputFiles("#floor-input", file);
  return page.evaluate((slice) => new Promise((resolve) => {
    const code = `onmessage = (event) => { const file = event.data; const reader = new FileReaderSync();
      for (let at = 0; at < file.size; at += ${slice}) reader.readAsArrayBuffer(file.slice(at, Math.min(file.size, at + ${slice})));
      postMessage(0); };`;
    const worker = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
    const started = performance.now();
    worker.onmessage = () => { resolve(performance.now() - started); worker.terminate(); };
    worker.postMessage(document.getElementById("floor-input").files[0]);
  }), SLICE_BYTES);
}

function nativeWalk(file) {
  const started = performance.now();
  spawnSync(native, [file], { stdio: ["ignore", "ignore", "ignore"] });
  return performance.now() - started;
}

const chunks = 20000;
const many = manyChunks("20000-chunks.wav", chunks);
const big = wave("256MiB.wav", 256 * 1024 * 1024);
const small = wave("16MiB.wav", 16 * 1024 * 1024);
const results = { manyInside: [], manyOutside: [], lineClick: [], rowClick: [], bigPage: [], bigFloor: [],
  bigNative: [], peakBig: [], peakSmall: [] };
let mapRows = 0;
for (let run = 0; run < runs; run++) {
  {
    const { browser, page } = await openPage();
    const many20k = await walkInPage(page, many);
    results.manyInside.push(many20k.inside);
    results.manyOutside.push(many20k.outside);
    results.lineClick.push(await clickToPaint(page, "#line-30"));
    results.rowClick.push(await clickToPaint(page, "#step-5"));
    mapRows = await page.$eval("#map-box", (box) => Math.round((box.scrollHeight / 36) - 1));
    await browser.close();
  }
  {
    // The floor and the walk taken in turns, twice, in one page: the machine's moods hit both.
    const { browser, page } = await openPage();
    for (let turn = 0; turn < 2; turn++) {
      results.bigFloor.push(await readFloor(page, big));
      results.bigPage.push((await walkInPage(page, big)).inside);
    }
    await browser.close();
  }
  for (const [file, peaks] of [[big, results.peakBig], [small, results.peakSmall]]) {
    const { browser, page } = await openPage();
    await walkInPage(page, file);
    peaks.push(chromiumPeak());
    await browser.close();
  }
  results.bigNative.push(nativeWalk(big));
}
fs.rmSync(dir, { recursive: true, force: true });

const m = Object.fromEntries(Object.entries(results).map(([name, values]) => [name, median(values)]));
const holds = (value, target) => (value <= target ? "holds" : "missed");
console.log(`20,000 chunks (${(1 + 5 + 9 + 5 * chunks + 2).toLocaleString("en")} report lines), median of ${runs}: ` +
  `${m.manyInside.toFixed(0)} ms by the page's clock, ${m.manyOutside.toFixed(0)} ms from outside, ` +
  `choice to painted; target 1000 ms: ${holds(m.manyOutside, 1000)}`);
console.log(`a click to the next painted frame: report line ${m.lineClick.toFixed(1)} ms, map row ` +
  `${m.rowClick.toFixed(1)} ms; target 100 ms: ${holds(Math.max(m.lineClick, m.rowClick), 100)}`);
console.log(`the map's rows: ${mapRows.toLocaleString("en")} for ${chunks.toLocaleString("en")} frames, ` +
  `the RIFF header and the format chunk`);
console.log(`256 MiB: the page ${m.bigPage.toFixed(0)} ms (choice to painted), the browser's read floor ` +
  `${m.bigFloor.toFixed(0)} ms (16 MiB slices, same run): ${(m.bigPage / m.bigFloor).toFixed(2)}x; ` +
  `target 1.25x: ${holds(m.bigPage, 1.25 * m.bigFloor)}; the native program ${m.bigNative.toFixed(0)} ms`);
console.log(`peak resident size of the largest chromium process: 16 MiB file ${m.peakSmall} KiB, ` +
  `256 MiB file ${m.peakBig} KiB`);
