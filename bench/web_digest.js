// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The checksums of a large file on the page, RUNS times: node bench/web_digest.js PAGE IMAGE RUNS
// Each time the file is chosen anew; the time runs from the input's change event, and from the
// page's mark once it has read the file, to the facts shown in full; the page's longest stall
// meanwhile is the longest gap between the turns of a task that asks for the next turn at once.
"use strict";
const { launchChromium } = require("./browser");
const path = require("node:path");
const { pathToFileURL } = require("node:url");

const [page_path, image, runs] = process.argv.slice(2);

(async () => {
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(pathToFileURL(page_path).href);
  await page.waitForSelector("#run:not([disabled])");
  const times = [], digests = [], stalls = [];
  for (let i = 0; i < Number(runs) + 1; ++i) {
    // No file between two runs, so that each choice is a change.
    await page.setInputFiles("#rom", []);
    await page.evaluate(() => {
      const rom = document.getElementById("rom"), facts = document.getElementById("image-facts");
      window.benchDone = new Promise((resolve) => {
        rom.addEventListener("change", () => {
          const start = performance.now();
          let last = start, longest = 0, ticking = true;
          const ticks = new MessageChannel();
          ticks.port1.onmessage = () => {
            const now = performance.now();
            longest = Math.max(longest, now - last);
            last = now;
            if (ticking) ticks.port2.postMessage(0);
          };
          ticks.port2.postMessage(0);
          const watch = new MutationObserver(() => {
            if (facts.getAttribute("aria-busy") !== "false") return;
            watch.disconnect();
            ticking = false;
            const read = performance.getEntriesByName("pellucor-image-read").pop().startTime;
            resolve({ time: performance.now() - start, digests: performance.now() - read, stall: longest });
          });
          watch.observe(facts, { attributes: true });
        }, { once: true });
      });
    });
    await page.setInputFiles("#rom", image);
    const { time, digests: digestTime, stall } = await page.evaluate(() => window.benchDone);
    if (i >= 1) {  // the first run warms the compiled code up
      times.push(time);
      digests.push(digestTime);
      stalls.push(stall);
    }
  }
  await browser.close();
  const report = (what, list) => {
    list.sort((a, b) => a - b);
    console.log(`${what}: median ${list[Math.floor(list.length / 2)].toFixed(2)} ms over ${list.length} runs ` +
                `(fastest ${list[0].toFixed(2)} ms, slowest ${list[list.length - 1].toFixed(2)} ms)`);
  };
  report(`${path.basename(image)} chosen to its checksums shown`, times);
  report("  of which from its bytes read (the page's mark pellucor-image-read) to shown", digests);
  report("  the page's longest stall meanwhile", stalls);
})();
