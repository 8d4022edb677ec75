// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Click to links ready on the page, RUNS times: node bench/web_click.js PAGE IMAGE RUNS
"use strict";
const { chromium } = require("playwright-core");
const { pathToFileURL } = require("node:url");

const [page_path, image, runs] = process.argv.slice(2);

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/lib/chromium/chromium",
    args: [...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  const page = await browser.newPage();
  await page.goto(pathToFileURL(page_path).href);
  await page.waitForSelector("#run:not([disabled])");
  await page.setInputFiles("#rom", image);
  await page.fill("#seed", "123");
  // Timed inside the page: from the click's dispatch to the moment the last link has its file.
  const times = await page.evaluate(async (count) => {
    const run = document.getElementById("run");
    const status = document.getElementById("status");
    const last = document.getElementById("patched-guide");
    const result = [];
    for (let i = 0; i < count + 3; ++i) {
      const done = new Promise((resolve) => {
        const watch = new MutationObserver(() => {
          if (status.dataset.state === "done" && last.href) {
            watch.disconnect();
            resolve(performance.now());
          }
        });
        watch.observe(document.body, { attributes: true, subtree: true });
      });
      const start = performance.now();
      run.click();
      const end = await done;
      if (i >= 3) result.push(end - start);  // the first clicks warm the compiled code up
    }
    return result;
  }, Number(runs));
  await browser.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`click to links ready: median ${median.toFixed(2)} ms over ${times.length} runs ` +
              `(fastest ${times[0].toFixed(2)} ms, slowest ${times[times.length - 1].toFixed(2)} ms)`);
})();
