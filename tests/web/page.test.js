// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page in a browser (tests/web/engines.js, PELLUCOR_ENGINE): its three downloads against the
// tool's own files for the same image and seed text, its two soft patches against the core's,
// its refusals, and that it asks for nothing but itself.
//
// Set by CTest (src/web/web_tests.cmake): PELLUCOR_ENGINE, the browser; PELLUCOR_PAGE, the built
// pellucor.html; PELLUCOR_TOOL, PELLUCOR_MAKE_IMAGE and PELLUCOR_WRITE_PATCHES, the tool, the
// image maker and the soft patches' writer built for this machine; NODE_PATH, where the test's packages are installed; PELLUCOR_SCREENSHOTS, where
// the screenshots go (in a folder per engine).
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const engines = require("./engines");
const support = require("./support");

const pagePath = process.env.PELLUCOR_PAGE;
const pageUrl = pathToFileURL(pagePath).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-page-"));
const kMiB = 1024 * 1024;

const images = {};

before(async () => {
  const { file, bytes } = support.sampleImage(scratch);
  images.full = file;
  // Ends inside the enemy records, so the patched copy grows past the image's end.
  images.short = writeImage("short.nes", bytes.subarray(0, 0x5e5b + 16 * 10 + 5));
  images.header = writeImage("header.nes", bytes.subarray(0, 16));
  await engines.launch();
});

after(async () => {
  await engines.shutdown();
  fs.rmSync(scratch, { recursive: true, force: true });
});

function writeImage(name, bytes) { return support.writeFile(scratch, name, bytes); }
function toolFiles(image, seedText) { return support.toolFiles(scratch, image, seedText); }

// A fresh page at `url`, ready to run.
function openPage(options = {}) {
  return support.openReadyPage(engines, { url: pageUrl, ...options });
}

async function linksState(page) {
  return page.evaluate(() => [...document.querySelectorAll("a[id]")].map((a) => ({ id: a.id, hidden: a.hidden, href: a.getAttribute("href") })));
}

async function assertNoLinks(page) {
  for (const link of await linksState(page)) {
    assert.ok(link.hidden && link.href === null, `${link.id} is offered: ${JSON.stringify(link)}`);
  }
}

async function run(page, { image, seed, drop = false }) {
  if (drop) {
    const bytes = [...fs.readFileSync(image)];
    await page.evaluate(([data, name]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], name));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [bytes, path.basename(image)]);
  } else {
    await page.setInputFiles("#rom", image);
  }
  await page.fill("#seed", seed);
  await page.click("#run");
  await page.waitForSelector("#status[data-state]:not([data-state=busy])");
  return status(page);
}

function status(page) {
  return page.evaluate(() => {
    const line = document.getElementById("status");
    return { state: line.dataset.state, text: line.textContent };
  });
}

async function downloads(page) {
  const files = {};
  for (const id of ["original-guide", "patched-rom", "patched-guide", "patch-bps", "patch-ips"]) {
    const offered = await page.evaluate((link) => document.getElementById(link).download, id);
    const { name, bytes } = await page.download(`#${id}`);
    assert.equal(name, offered);
    files[name] = bytes;
  }
  return files;
}

function assertOnlyOwnRequests(page, url) {
  // blob: URLs are the downloads, made in the page's memory.
  const foreign = page.requests().filter((r) => r !== url && !r.startsWith("blob:") && !r.startsWith("data:"));
  assert.deepEqual(foreign, [], "the page asked for something beyond itself");
}

const lf = (bytes) => bytes;
const crlf = (bytes) => Buffer.from(bytes.toString("latin1").replace(/\n/g, "\r\n"), "latin1");
const kClock = new Date("2040-01-01T00:00:00Z");  // 2208988800 s: past 2^31, read as negative

const cases = [
  { title: "full image, number seed", image: "full", seed: "123", name: "Kestrova_123.nes", screenshots: true },
  { title: "short image, negative seed", image: "short", seed: "-7", name: "Kestrova_-7.nes" },
  { title: "header only, text seed", image: "header", seed: "abc", name: "Kestrova_294.nes" },
  { title: "non-ASCII seed, summed as signed bytes", image: "full", seed: "Ключ ✓", toolSeed: "Ключ ✓" },
  { title: "empty seed takes the clock", image: "full", seed: "", toolSeed: "-2085978496", name: "Kestrova_-2085978496.nes", clock: kClock },
  { title: "Windows gives CR LF guides", image: "short", seed: "12abc", name: "Kestrova_12.nes", windows: true },
  { title: "a dropped file", image: "full", seed: "0", name: "Kestrova_48.nes", drop: true },
];

for (const c of cases) {
  test(`downloads equal the tool's files: ${c.title}`, async () => {
    const page = await openPage({ clock: c.clock, platform: c.windows ? "Win32" : undefined });
    try {
      await assertNoLinks(page);
      const status = await run(page, { image: images[c.image], seed: c.seed, drop: c.drop });
      assert.equal(status.state, "done", status.text);

      // The patches are the same for every seed, named after the image's file.
      const expected = { ...toolFiles(images[c.image], c.toolSeed ?? c.seed), ...support.toolPatches(scratch, images[c.image]) };
      const got = await downloads(page);
      const names = Object.keys(expected).sort();
      if (c.name) assert.ok(names.includes(c.name) && names.includes(`${c.name}.txt`), names.join(", "));
      assert.deepEqual(Object.keys(got).sort(), names);
      const lineEnds = c.windows ? crlf : lf;
      for (const name of names) {
        const want = name.endsWith(".txt") ? lineEnds(expected[name]) : expected[name];
        assert.ok(got[name].equals(want), `${name} differs from the tool's (${got[name].length} and ${want.length} bytes)`);
      }

      // The guide drawn is the patched one: four tables, one row per record, the patched enemy's
      // row marked as the one that differs.
      const tables = await page.evaluate(() => [...document.querySelectorAll("#guide table")].map((t) => t.tBodies[0].rows.length));
      assert.deepEqual(tables, [31, 14, 20, 40]);
      const changed = await page.evaluate(() => [...document.querySelectorAll("#guide tr.changed")].map((r) => r.innerText.replace(/\s+/g, " ").trim()));
      assert.deepEqual(changed, ["Golem changed 210 110 70 255 255"]);

      if (c.screenshots) await screenshots(page);
      assertOnlyOwnRequests(page, pageUrl);
      assert.deepEqual(page.errors(), []);
    } finally {
      await page.close();
    }
  });
}

async function screenshots(page) {
  const dir = process.env.PELLUCOR_SCREENSHOTS;
  if (!dir) return;
  const shots = path.join(dir, engines.name);
  fs.mkdirSync(shots, { recursive: true });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.screenshot({ path: path.join(shots, "desktop.png"), fullPage: true });
  await page.setViewportSize({ width: 320, height: 568 });
  await page.screenshot({ path: path.join(shots, "phone.png") });
  await page.screenshot({ path: path.join(shots, "phone-full.png"), fullPage: true });
  // Nothing is wider than the phone's window but the tables, which scroll in their own boxes.
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(wide <= 320, `the page is ${wide} px wide on a phone`);
}

test("refusals say what went wrong and offer no file", async () => {
  const page = await openPage();
  try {
    // Pressed without a file, as a player can although it does not look ready (Playwright's
    // click would wait for it to be).
    await page.evaluate(() => document.getElementById("run").click());
    let now = await status(page);
    assert.equal(now.state, "error");
    assert.match(now.text, /no file chosen/i);
    await assertNoLinks(page);

    // A file at the limit is taken; one byte more is refused, and the earlier files are withdrawn.
    const atLimit = path.join(scratch, "at-limit.nes");
    fs.closeSync(fs.openSync(atLimit, "w"));
    fs.truncateSync(atLimit, 64 * kMiB);
    now = await run(page, { image: atLimit, seed: "1" });
    assert.equal(now.state, "done", now.text);
    assert.ok((await linksState(page)).every((l) => !l.hidden && l.href.startsWith("blob:")));

    const overLimit = path.join(scratch, "over-limit.nes");
    fs.closeSync(fs.openSync(overLimit, "w"));
    fs.truncateSync(overLimit, 64 * kMiB + 1);
    // Refused as it is chosen.
    await page.setInputFiles("#rom", overLimit);
    now = await status(page);
    assert.equal(now.state, "error");
    assert.match(now.text, /over 64 MiB/);
    await assertNoLinks(page);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#guide table").length), 0);

    // Chosen, then gone before the run: the browser cannot read it.
    const vanishing = writeImage("vanishing.nes", fs.readFileSync(images.full));
    await page.setInputFiles("#rom", vanishing);
    fs.rmSync(vanishing);
    await page.click("#run");
    await page.waitForSelector("#status[data-state=error]");
    assert.match((await status(page)).text, /could not read/);
    await assertNoLinks(page);
    assertOnlyOwnRequests(page, pageUrl);
  } finally {
    await page.close();
  }
});

test("served over HTTP it works the same and asks for nothing else", async (t) => {
  const html = fs.readFileSync(pagePath);
  // What the server is asked for, whatever the engine tells of the page's requests.
  const served = [];
  const server = http.createServer((request, response) => {
    served.push(request.url);
    response.writeHead(request.url === "/pellucor.html" ? 200 : 404, { "content-type": "text/html" });
    response.end(request.url === "/pellucor.html" ? html : "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/pellucor.html`;
  const page = await openPage({ url });
  try {
    const now = await run(page, { image: images.full, seed: "77" });
    assert.equal(now.state, "done", now.text);
    const expected = toolFiles(images.full, "77");
    const got = await downloads(page);
    for (const name of Object.keys(expected)) assert.ok(got[name]?.equals(expected[name]), name);
    assertOnlyOwnRequests(page, url);
    assert.deepEqual(served, ["/pellucor.html"]);
    // Firefox looks for /favicon.ico of a page that names no icon, and the page's policy blocks
    // it with a console error: the browser's doing, told here rather than failed.
    const favicon = (error) => /favicon\.ico/.test(error) && /img-src/.test(error);
    for (const error of page.errors().filter(favicon)) t.diagnostic(`${engines.name}: ${error}`);
    assert.deepEqual(page.errors().filter((error) => !favicon(error)), []);
  } finally {
    await page.close();
    server.close();
  }
});

// axe-core over the page before a run and with the guide drawn.
async function axeFaults(colorScheme) {
  const rules = { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] };
  const summary = (violations) => violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  const page = await openPage({ colorScheme });
  try {
    const before = summary(await page.axe(rules));
    const now = await run(page, { image: images.full, seed: "5" });
    assert.equal(now.state, "done", now.text);
    return { before, drawn: summary(await page.axe(rules)) };
  } finally {
    await page.close();
  }
}

test("axe-core finds no accessibility faults, before and after a run", async (t) => {
  const probe = await openPage();
  const runsAxe = probe.supports("axe");
  await probe.close();
  if (!runsAxe) return t.skip(`axe-core does not run in ${engines.name}`);
  await t.test("light", async () => {
    assert.deepEqual(await axeFaults("light"), { before: [], drawn: [] });
  });
  await t.test("dark", async () => {
    assert.deepEqual(await axeFaults("dark"), { before: [], drawn: [] });
  });
});
