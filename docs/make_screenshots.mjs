// SPDX-License-Identifier: MIT
// The page's screenshots in docs/, made again after a change to the page:
//
//   node docs/make_screenshots.mjs [PAGE]
//
// PAGE defaults to build-web/quendal-<version>-web.html. Each of a sound file, an out-of-step
// file, a truncated file and a folder of files, at a phone's width (390 px) and a laptop's
// (1280 px): docs/page-<what>-<width>.png, the first screen a person sees after the choice.
// Needs web/tests' node_modules (Playwright) and Debian's chromium.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const root = path.dirname(path.dirname(new URL(import.meta.url).pathname));
const require = createRequire(path.join(root, "web/tests/package.json"));
const { chromium } = require("playwright-core");
const version = fs.readFileSync(path.join(root, "VERSION"), "utf8").trim();
const pagePath = path.resolve(process.argv[2] ?? path.join(root, `build-web/quendal-${version}-web.html`));
const examples = path.join(root, "examples");
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quendal-screenshots-"));

// The truncated file: the bundled example cut in its data chunk, as a copy stopped half-way is.
const example = fs.readFileSync(path.join(examples, "example.wav"));
const truncated = path.join(dir, "cut-short.wav");
fs.writeFileSync(truncated, example.subarray(0, Math.floor(example.length * 0.6)));
// The folder: the examples, the cut copy and a text file by mistake.
const folder = path.join(dir, "recordings");
fs.mkdirSync(folder);
for (const [name, bytes] of [["take-1.wav", example], ["take-2 (24-bit).wav", fs.readFileSync(path.join(examples, "out-of-step.wav"))],
  ["take-3 cut short.wav", fs.readFileSync(truncated)], ["notes.txt", Buffer.from("levels: -12 dBFS\n")]]) {
  fs.writeFileSync(path.join(folder, name), bytes);
}

const shots = [
  ["sound", [path.join(examples, "example.wav")], "painted"],
  ["out-of-step", [path.join(examples, "out-of-step.wav")], "painted"],
  ["truncated", [truncated], "painted"],
  ["folder", fs.readdirSync(folder).sort().map((name) => path.join(folder, name)), "tabled"],
];

const browser = await chromium.launch({ executablePath: process.env.QUENDAL_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--font-render-hinting=none"] });
try {
  for (const [width, height] of [[390, 844], [1280, 900]]) {
    for (const [what, files, event] of shots) {
      const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: width < 600 ? 2 : 1 });
      await page.goto(`file://${pagePath}`);
      await page.waitForSelector("body[data-ready]");
      await page.evaluate((name) => {
        window.done = 0;
        document.addEventListener(`quendal-${name}`, () => { window.done++; });
      }, event);
      await page.setInputFiles("#file-input", files);
      await page.waitForFunction(() => window.done > 0);
      await page.waitForFunction(() => document.querySelectorAll(".waiting").length === 0);
      // The status line (what was chosen) at the top of the screen, the verdict below it: the
      // page's heading and the buttons above are scrolled past, as a person scrolls to the result.
      await page.evaluate(() => document.getElementById("status").scrollIntoView({ block: "start" }));
      const file = path.join(root, "docs", `page-${what}-${width}.png`);
      await page.screenshot({ path: file });
      console.log(path.relative(root, file));
      await page.close();
    }
  }
} finally {
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
