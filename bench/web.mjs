// SPDX-License-Identifier: MIT
// Benchmarks the page: the time to walk a 256 MiB WAVE file in headless chromium against the
// native program on the same file, and the page's peak memory (the highest resident size of any
// chromium process, VmHWM) for a 16 MiB and a 256 MiB file, which shows whether memory grows
// with the file. Needs the page, the native program and web/tests' node_modules:
//
//   node bench/web.mjs [--runs N]
// with QUENDAL_PAGE (default build-web/quendal-<version>-web.html) and QUENDAL_NATIVE
// (default build/quendal). Nothing here judges a time.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
const require = createRequire(path.join(root, "web/tests/package.json"));
const { chromium } = require("playwright-core");
const version = /project\(quendal VERSION ([0-9.]+)/.exec(fs.readFileSync(path.join(root, "CMakeLists.txt"), "utf8"))[1];
const pagePath = path.resolve(process.env.QUENDAL_PAGE ?? path.join(root, `build-web/quendal-${version}-web.html`));
const native = path.resolve(process.env.QUENDAL_NATIVE ?? path.join(root, "build/quendal"));
const runs = Number(process.argv[process.argv.indexOf("--runs") + 1] || 3) || 3;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-bench-web-"));
function wave(name, size) {
  const file = path.join(dir, name);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0); header.writeUInt32LE(size - 8, 4); header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16); header.writeUInt16LE(1, 20); header.writeUInt16LE(2, 22);
  header.writeUInt32LE(44100, 24); header.writeUInt32LE(176400, 28); header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34); header.write("data", 36); header.writeUInt32LE(size - 44, 40);
  fs.writeFileSync(file, header);
  fs.truncateSync(file, size);
  fs.readFileSync(file); // in the page cache, as for the native runs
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
  const walk = (p) => {
    try {
      const hwm = /VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/status`, "utf8"));
      if (hwm) peak = Math.max(peak, Number(hwm[1]));
    } catch { /* gone */ }
    children(p).forEach(walk);
  };
  children(process.pid).forEach(walk);
  return peak;
}

async function pageWalk(file) {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"] });
  const page = await browser.newPage();
  await page.goto(`file://${pagePath}`);
  await page.setInputFiles("#file-input", file);
  await page.waitForSelector("#result:not([hidden])", { timeout: 600000 });
  // The page's own measure, from the file's choice to its report and map on the page.
  const seconds = Number(await page.getAttribute("#status", "data-milliseconds")) / 1000;
  const peak = chromiumPeak();
  await browser.close();
  return { seconds, peak };
}

function nativeWalk(file) {
  const started = performance.now();
  spawnSync(native, [file], { stdio: ["ignore", "ignore", "ignore"] });
  return (performance.now() - started) / 1000;
}

const big = wave("256MiB.wav", 256 * 1024 * 1024);
const small = wave("16MiB.wav", 16 * 1024 * 1024);
const nativeTimes = [];
const pageTimes = [];
const peaks = { small: [], big: [] };
for (let run = 0; run < runs; run++) {
  nativeTimes.push(nativeWalk(big));
  const bigRun = await pageWalk(big);
  pageTimes.push(bigRun.seconds);
  peaks.big.push(bigRun.peak);
  peaks.small.push((await pageWalk(small)).peak);
}
fs.rmSync(dir, { recursive: true, force: true });
const nativeMedian = median(nativeTimes);
const pageMedian = median(pageTimes);
console.log(`256 MiB walk, median of ${runs}: native ${(nativeMedian * 1000).toFixed(0)} ms, ` +
  `page ${(pageMedian * 1000).toFixed(0)} ms (from choosing the file to the shown report and map): ` +
  `${(pageMedian / nativeMedian).toFixed(2)}x; target within 5x: ${pageMedian <= 5 * nativeMedian ? "holds" : "missed"}`);
console.log(`peak resident size of the largest chromium process: 16 MiB file ${median(peaks.small)} KiB, ` +
  `256 MiB file ${median(peaks.big)} KiB`);
