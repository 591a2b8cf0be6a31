// SPDX-License-Identifier: MIT
// Benchmarks the page in headless chromium as a person meets it: every time from outside the
// page (Playwright, from the choice of the files to the page's "quendal-painted" or
// "quendal-tabled" event), every memory figure the proportional set size of all of chromium's
// processes added up, sampled while the page works, above the same page idle.
//
//   - sox's 60 s of 24-bit stereo (sox -n -r 48000 -c 2 -b 24 x.wav trim 0 60; 17 MB whose 40-byte
//     format chunk puts the walk out of step: 2,155,910 frames of 8 bytes) and a file of
//     10,000,000 empty chunks (80 MB): the page's time and peak against the native walk's into
//     /dev/null (time and peak resident size, through bench/spawn.c), in the same run;
//     goals: walked to the end, below 512 MiB above idle, sox's file within 3x of the native walk;
//   - 20,000 chunks: choice to painted; goal within 1 s;
//   - clicks on that page (a report line, a map row, a report line far down after scrolling
//     there, ArrowDown to the next line): from the click to the next painted frame after the
//     selection shows; goal within 100 ms;
//   - 256 MiB (read through, as the walk reads data): choice to painted against the browser's
//     read floor, a worker made beforehand that reads the file in the page's slices with
//     FileReaderSync, measured the same way and in turns with the page; goal 1.25x;
//   - 1,000 small files chosen at once: choice to the painted table; goal within 3 s.
//
//   node bench/web.mjs [--runs N] [--quick]
//
// --quick: one run, 1,000,000 chunks instead of 10,000,000. QUENDAL_PAGE (default
// build-web/quendal-<version>-web.html) and QUENDAL_NATIVE (default build/quendal) name what is
// measured; web/tests' node_modules gives Playwright; sox makes its file. Nothing here judges:
// the summary says whether each goal held in this run.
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
const quick = process.argv.includes("--quick");
const runsAt = process.argv.indexOf("--runs");
const runs = quick ? 1 : Number(runsAt > 0 ? process.argv[runsAt + 1] : 3) || 3;
const manyChunkCount = quick ? 1000000 : 10000000;

const out = path.join(root, "bench/out");
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-bench-web-"));
fs.mkdirSync(out, { recursive: true });

// ---- Files ------------------------------------------------------------------------------------

const u32 = (value) => { const b = Buffer.alloc(4); b.writeUInt32LE(value >>> 0); return b; };
const formatChunk = Buffer.concat([Buffer.from("fmt "), u32(16), Buffer.from([1, 0, 2, 0]), u32(44100),
  u32(176400), Buffer.from([4, 0, 16, 0])]);
const riffOf = (bodyBytes) => Buffer.concat([Buffer.from("RIFF"), u32(4 + bodyBytes), Buffer.from("WAVE")]);

function readThrough(file) { spawnSync("cat", [file], { stdio: ["ignore", "ignore", "inherit"] }); }

function sparseWave(name, size) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, Buffer.concat([riffOf(size - 12), formatChunk, Buffer.from("data"), u32(size - 44)]));
  fs.truncateSync(file, size);
  return file;
}

function emptyChunks(name, count) {
  const file = path.join(dir, name);
  const chunks = Buffer.alloc(8 * count);
  for (let i = 0; i < count; i++) chunks.write("JUNK", 8 * i, "latin1");
  fs.writeFileSync(file, Buffer.concat([riffOf(formatChunk.length + chunks.length), formatChunk, chunks]));
  return file;
}

function soxFile() {
  const file = path.join(dir, "sox-60s-24bit.wav");
  const made = spawnSync("sox", ["-n", "-r", "48000", "-c", "2", "-b", "24", file, "trim", "0", "60"]);
  if (made.status !== 0) throw new Error(`sox could not make its file: ${made.error ?? made.stderr}`);
  return file;
}

function smallFiles(count) {
  const folder = path.join(dir, "folder");
  fs.mkdirSync(folder);
  const files = [];
  for (let i = 0; i < count; i++) {
    const file = path.join(folder, `${String(i).padStart(4, "0")}.wav`);
    const data = Buffer.alloc(64 + (i % 7) * 2, i % 256);
    const whole = Buffer.concat([riffOf(formatChunk.length + 8 + data.length), formatChunk, Buffer.from("data"),
      u32(data.length), data]);
    // Every tenth file cut short, so that the table has faults to sort.
    fs.writeFileSync(file, i % 10 === 0 ? whole.subarray(0, whole.length - 9) : whole);
    files.push(file);
  }
  return files;
}

// ---- Measures -----------------------------------------------------------------------------------

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The processes below this one: the browser and its children.
function descendants(pid = process.pid) {
  let children = [];
  try {
    children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
  } catch { /* gone */ }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

// All of chromium's processes' proportional set size, in KiB: shared pages counted once.
function chromiumMemory() {
  let total = 0;
  for (const pid of descendants()) {
    try {
      const pss = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
      if (pss) total += Number(pss[1]);
    } catch { /* gone */ }
  }
  return total;
}

// Samples chromiumMemory() every few milliseconds until stop() gives the highest sample.
function memorySampler() {
  let peak = chromiumMemory();
  const timer = setInterval(() => { peak = Math.max(peak, chromiumMemory()); }, 20);
  return { stop: () => { clearInterval(timer); return Math.max(peak, chromiumMemory()); } };
}

// bench/spawn.c, built once: a native run's wall time and peak resident size.
function launcher() {
  const built = path.join(out, "spawn");
  if (!fs.existsSync(built)) {
    const cc = process.env.CC ?? "cc";
    const source = path.join(root, "bench/spawn.c");
    if (spawnSync(cc, ["-O2", "-static", "-o", built, source]).status !== 0 &&
        spawnSync(cc, ["-O2", "-o", built, source], { stdio: "inherit" }).status !== 0) {
      throw new Error("bench/spawn.c did not build");
    }
  }
  return built;
}

function nativeWalk(file) {
  const run = spawnSync(launcher(), ["/dev/null", native, file], { encoding: "utf8" });
  const [wall, , peak] = run.stdout.trim().split(" ").map(Number);
  return { ms: wall / 1e6, peakKiB: peak };
}

async function openPage() {
  const browser = await chromium.launch({ executablePath: process.env.QUENDAL_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"] });
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`file://${pagePath}`);
  // As a person would: the page has loaded, with its walk ready, before a file is chosen.
  await page.waitForSelector("body[data-ready]");
  await page.evaluate(() => {
    window.painted = 0;
    window.tabled = 0;
    document.addEventListener("quendal-painted", () => { window.painted++; });
    document.addEventListener("quendal-tabled", () => { window.tabled++; });
    // The read floor: a worker that only reads a chosen file in the page's slices, made now as
    // the page's own worker is, and started by the input's change as the page's walk is.
    const input = document.createElement("input");
    input.type = "file";
    input.id = "floor-input";
    input.hidden = true;
    document.body.appendChild(input);
    const code = `onmessage = (event) => { const file = event.data.file; const reader = new FileReaderSync();
      for (let at = 0; at < file.size; at += event.data.slice)
        reader.readAsArrayBuffer(file.slice(at, Math.min(file.size, at + event.data.slice)));
      postMessage(0); };`;
    const floor = new Worker(URL.createObjectURL(new Blob([code], { type: "text/javascript" })));
    window.floorRead = 0;
    floor.onmessage = () => { window.floorRead++; };
    input.addEventListener("change", () => {
      floor.postMessage({ file: input.files[0], slice: 16 * 1024 * 1024 });
      input.value = ""; // the same file chosen again is a change again
    });
  });
  await page.waitForTimeout(200); // idle: what the page holds before a choice
  return { browser, page, idleKiB: chromiumMemory() };
}

// Chooses the files and waits until the page's counter passes its value before; the time from
// outside in ms, and the page's peak memory above idle in KiB.
async function fromOutside(opened, input, files, counter) {
  const { page } = opened;
  const before = await page.evaluate((name) => window[name], counter);
  const sampler = memorySampler();
  const started = performance.now();
  await page.setInputFiles(input, files);
  await page.waitForFunction((args) => window[args.counter] > args.before, { counter, before },
    { timeout: 3600000, polling: 5 });
  const ms = performance.now() - started;
  return { ms, aboveIdleKiB: sampler.stop() - opened.idleKiB };
}

const walk = (opened, file) => fromOutside(opened, "#file-input", file, "painted");

// From a click (or a key) to the next painted frame after the selection changed, in ms, by the
// page's clock: the event is dispatched inside the page, so no round trip of Playwright counts.
function toNextFrame(page, action) {
  return page.evaluate((what) => new Promise((resolve) => {
    const selection = document.getElementById("selection");
    const shown = selection.textContent;
    const started = performance.now();
    const done = () => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
    const observer = new MutationObserver(() => {
      if (selection.textContent !== shown) { observer.disconnect(); done(); }
    });
    observer.observe(selection, { childList: true, characterData: true, subtree: true });
    const target = document.querySelector(what.selector);
    if (what.key) {
      target.focus();
      target.dispatchEvent(new KeyboardEvent("keydown", { key: what.key, bubbles: true }));
    } else {
      target.click();
    }
  }), action);
}

function megabytes(kib) { return `${(kib / 1024).toFixed(0)} MiB`; }
function holds(ok) { return ok ? "holds" : "missed"; }

// ---- The run ----------------------------------------------------------------------------------

console.log(`making the files in ${dir} ...`);
const sox = soxFile();
const manyChunks = emptyChunks(`${manyChunkCount}-chunks.wav`, manyChunkCount);
const twentyThousand = emptyChunks("20000-chunks.wav", 20000);
const big = sparseWave("256MiB.wav", 256 * 1024 * 1024);
const folder = smallFiles(1000);
for (const file of [sox, manyChunks, twentyThousand, big]) readThrough(file); // in the page cache

const results = {};
const note = (name, value) => { (results[name] ??= []).push(value); };

try {
  for (let run = 0; run < runs; run++) {
    console.log(`run ${run + 1} of ${runs} ...`);
    for (const [name, file] of [["sox", sox], ["many", manyChunks]]) {
      const opened = await openPage();
      const shown = await walk(opened, file);
      const nativeRun = nativeWalk(file);
      note(`${name}.ms`, shown.ms);
      note(`${name}.kib`, shown.aboveIdleKiB);
      note(`${name}.native.ms`, nativeRun.ms);
      note(`${name}.native.kib`, nativeRun.peakKiB);
      // Walked to its end: the last line of the report is there to scroll to.
      const lastLine = await opened.page.evaluate(() => {
        const box = document.getElementById("report");
        box.scrollTop = box.scrollHeight;
        return new Promise((resolve) => setTimeout(() => resolve(
          Array.from(box.querySelectorAll(".line")).pop()?.textContent ?? ""), 2000));
      });
      note(`${name}.end`, lastLine.startsWith("return code=") ? 1 : 0);
      await opened.browser.close();
    }
    {
      const opened = await openPage();
      const { page } = opened;
      note("20000.ms", (await walk(opened, twentyThousand)).ms);
      note("click.line", await toNextFrame(page, { selector: "#line-30" }));
      note("click.row", await toNextFrame(page, { selector: "#step-5" }));
      note("key.next", await toNextFrame(page, { selector: "#report", key: "ArrowDown" }));
      // Far down the report: scrolled there, drawn, then clicked.
      await page.$eval("#report", (box) => { box.scrollTop = box.scrollHeight * 0.75; });
      await page.waitForFunction(() => document.querySelectorAll("#report .waiting").length === 0 &&
        document.querySelectorAll("#report .line").length > 0);
      const far = await page.$eval("#report", (box) => box.querySelectorAll(".line")[40].id);
      note("click.far", await toNextFrame(page, { selector: `#${far}` }));
      await opened.browser.close();
    }
    {
      // The floor and the page in turns, in one page: the machine's moods hit both.
      const opened = await openPage();
      for (let turn = 0; turn < 4; turn++) {
        note("256.floor", (await fromOutside(opened, "#floor-input", big, "floorRead")).ms);
        note("256.page", (await walk(opened, big)).ms);
      }
      await opened.browser.close();
    }
    {
      const opened = await openPage();
      const tabled = await fromOutside(opened, "#file-input", folder, "tabled");
      note("folder.ms", tabled.ms);
      note("folder.rows", Number(/^([\d,]+) files/.exec(await opened.page.textContent("#folder-summary"))[1].replace(/,/g, "")));
      await opened.browser.close();
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}

const m = Object.fromEntries(Object.entries(results).map(([name, values]) => [name, median(values)]));
const ms = (value) => `${value.toFixed(0)} ms`;
console.log(`\nquendal's page ${version}, chromium, median of ${runs} run${runs > 1 ? "s" : ""}; memory above an idle page:`);
for (const [name, label] of [["sox", "sox's 60 s, 24-bit (2,155,910 frames)"],
  ["many", `${manyChunkCount.toLocaleString("en")} empty chunks`]]) {
  const ratio = m[`${name}.ms`] / m[`${name}.native.ms`];
  console.log(`${label}: page ${ms(m[`${name}.ms`])}, ${megabytes(m[`${name}.kib`])}, walked to the end: ` +
    `${m[`${name}.end`] ? "yes" : "no"}; native walk ${ms(m[`${name}.native.ms`])}, ` +
    `${megabytes(m[`${name}.native.kib`])}: ${ratio.toFixed(2)}x; below 512 MiB: ${holds(m[`${name}.kib`] < 512 * 1024)}` +
    (name === "sox" ? `; within 3x: ${holds(ratio <= 3)}` : ""));
}
console.log(`20,000 chunks, choice to painted: ${ms(m["20000.ms"])}; goal 1 s: ${holds(m["20000.ms"] <= 1000)}`);
const clicks = [m["click.line"], m["click.row"], m["click.far"], m["key.next"]];
console.log(`to the next painted frame: a report line ${ms(m["click.line"])}, a map row ${ms(m["click.row"])}, ` +
  `a line far down ${ms(m["click.far"])}, ArrowDown ${ms(m["key.next"])}; goal 100 ms: ${holds(Math.max(...clicks) <= 100)}`);
const ratio256 = m["256.page"] / m["256.floor"];
console.log(`256 MiB, choice to painted: page ${ms(m["256.page"])}, read floor ${ms(m["256.floor"])}: ` +
  `${ratio256.toFixed(2)}x; goal 1.25x: ${holds(ratio256 <= 1.25)}`);
console.log(`1,000 files, choice to the painted table: ${ms(m["folder.ms"])} (${m["folder.rows"].toLocaleString("en")} files in the summary); ` +
  `goal 3 s: ${holds(m["folder.ms"] <= 3000)}`);
