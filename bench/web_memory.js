// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the page holds after RUNS runs on one large image: node bench/web_memory.js PAGE IMAGE RUNS
// The tool's WebAssembly memory after each run (once its checksums are shown), and after the
// last, once garbage is collected, that memory, the script's heap and the files offered for
// download, all set against the image.
"use strict";
const { launchChromium } = require("./browser");
const fs = require("node:fs");
const { pathToFileURL } = require("node:url");

const [page_path, image, runs] = process.argv.slice(2);
const kMiB = 1024 * 1024;
const mib = (bytes) => `${(bytes / kMiB).toFixed(1)} MiB`;

(async () => {
  const browser = await launchChromium(["--enable-precise-memory-info", "--js-flags=--expose-gc"]);
  const page = await browser.newPage();
  await page.goto(pathToFileURL(page_path).href);
  await page.waitForSelector("#run:not([disabled])");
  await page.setInputFiles("#rom", image);
  const wasm = [];
  for (let i = 0; i < Number(runs); ++i) {
    await page.fill("#seed", String(i));
    await page.click("#run");
    // Done, and the checksums of the image and the copy shown, so that nothing is at work.
    await page.waitForFunction(() => document.getElementById("status").dataset.state === "done"
      && ["image-facts", "copy-facts"].every((id) => document.getElementById(id).getAttribute("aria-busy") === "false"), undefined, { timeout: 60000 });
    wasm.push(await page.evaluate(() => HEAPU8.length));
  }
  const held = await page.evaluate(async () => {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 100));
    gc();
    // Each link says its file's size in bytes.
    const offered = [...document.querySelectorAll(".downloads a[href]")]
      .map((link) => Number(link.querySelector(".detail").textContent.match(/([\d,]+) bytes?$/)[1].replace(/,/g, "")));
    return { wasm: HEAPU8.length, heap: performance.memory.usedJSHeapSize, offered };
  });
  await browser.close();
  const size = fs.statSync(image).size;
  const offered = held.offered.reduce((sum, bytes) => sum + bytes, 0);
  const total = held.wasm + held.heap + offered;
  console.log(`memory after ${runs} runs on ${mib(size)}: WebAssembly ${mib(held.wasm)} (after each run: ${wasm.map((b) => b / kMiB).join(", ")} MiB), ` +
              `script heap ${mib(held.heap)}, files offered ${mib(offered)}; ` +
              `together ${mib(total)}, ${(total / size).toFixed(2)}x the image`);
})();
