// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Click to links ready on the page (the last, the IPS patch's), and to the checksums shown, RUNS
// times:
// node bench/web_click.js PAGE IMAGE RUNS
"use strict";
const { launchChromium } = require("./browser");
const { pathToFileURL } = require("node:url");

const [page_path, image, runs] = process.argv.slice(2);

(async () => {
  const browser = await launchChromium();
  const page = await browser.newPage();
  await page.goto(pathToFileURL(page_path).href);
  await page.waitForSelector("#run:not([disabled])");
  await page.setInputFiles("#rom", image);
  await page.fill("#seed", "123");
  // Timed inside the page: from the click's dispatch to the moment the last link has its file.
  const times = await page.evaluate(async (count) => {
    const run = document.getElementById("run");
    const status = document.getElementById("status");
    const last = document.getElementById("patch-ips");
    const sums = ["image-facts", "copy-facts", "bps-facts", "ips-facts"].map((id) => document.getElementById(id));
    const result = { links: [], digests: [] };
    // The moment `ready()` first holds after the click, by the attributes the page changes.
    const when = (ready) => new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (ready()) {
          watch.disconnect();
          resolve(performance.now());
        }
      });
      watch.observe(document.body, { attributes: true, subtree: true });
    });
    for (let i = 0; i < count + 3; ++i) {
      const links = when(() => status.dataset.state === "done" && last.href);
      const digests = when(() => sums.every((box) => box.getAttribute("aria-busy") === "false"));
      const start = performance.now();
      run.click();
      const [linksAt, digestsAt] = await Promise.all([links, digests]);
      if (i >= 3) {  // the first clicks warm the compiled code up
        result.links.push(linksAt - start);
        result.digests.push(digestsAt - start);
      }
    }
    return result;
  }, Number(runs));
  await browser.close();
  const report = (what, list) => {
    list.sort((a, b) => a - b);
    const median = list[Math.floor(list.length / 2)];
    console.log(`click to ${what}: median ${median.toFixed(2)} ms over ${list.length} runs ` +
                `(fastest ${list[0].toFixed(2)} ms, slowest ${list[list.length - 1].toFixed(2)} ms)`);
  };
  report("links ready", times.links);
  report("every checksum shown (the image's, the copy's, the patches')", times.digests);
})();
