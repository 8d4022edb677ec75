// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Load to ready on the page, RUNS times: node bench/web_load.js PAGE RUNS
// Each run opens the page in a fresh context; the time is the page's own mark "pellucor-ready"
// (set when the compiled tool is ready and "Make the files" enabled), from the navigation's start.
"use strict";
const { launchChromium } = require("./browser");
const { pathToFileURL } = require("node:url");

const [page_path, runs] = process.argv.slice(2);

(async () => {
  const browser = await launchChromium();
  const times = [];
  for (let i = 0; i < Number(runs) + 2; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(page_path).href);
    await page.waitForSelector("#run:not([disabled])");
    const ready = await page.evaluate(() => performance.getEntriesByName("pellucor-ready")[0]?.startTime);
    if (ready === undefined) throw new Error("the page set no mark pellucor-ready");
    if (i >= 2) times.push(ready);  // the first loads warm the browser's caches up
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`load to ready: median ${median.toFixed(2)} ms over ${times.length} loads ` +
              `(fastest ${times[0].toFixed(2)} ms, slowest ${times[times.length - 1].toFixed(2)} ms)`);
})();
