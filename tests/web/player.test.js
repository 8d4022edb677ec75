// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page as a player meets it (tests/web/engines.js, PELLUCOR_ENGINE): the warning for a file
// that is not the game, what the patch changed, both guides with search and sort, the seed's
// name as it is typed, results taken at the click and brought into view, links that say what
// they are, and a page that works for everyone (axe-core, contrast, forced colours, font size).
// Every run's downloads are compared with the tool's own files, and the soft patches of the
// files that are not the game, and of an image the patch leaves as it is, with the core's.
//
// Set by CTest (src/web/web_tests.cmake): PELLUCOR_ENGINE, PELLUCOR_PAGE, PELLUCOR_TOOL,
// PELLUCOR_MAKE_IMAGE, PELLUCOR_WRITE_PATCHES, NODE_PATH and PELLUCOR_SCREENSHOTS, as for
// page.test.js.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const engines = require("./engines");
const support = require("./support");

const pagePath = process.env.PELLUCOR_PAGE;
const pageUrl = pathToFileURL(pagePath).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-player-"));
const kMiB = 1024 * 1024;
const kGameDataEnd = 62915;
const kPhone = { width: 320, height: 568 };
const kDesktop = { width: 1280, height: 800 };
function writeFile(name, bytes) { return support.writeFile(scratch, name, bytes); }
function toolFiles(image, seedText) { return support.toolFiles(scratch, image, seedText); }

const images = {};

before(async () => {
  const { file, bytes } = support.sampleImage(scratch);
  images.full = file;
  images.empty = writeFile("empty.nes", Buffer.alloc(0));
  images.text = writeFile("notes.txt", Buffer.from("These are my notes, not a game.\n"));
  // Long enough for every block, but without the signature: bytes of a fixed pseudo-random run.
  let state = 12345;
  images.random = writeFile("random.bin", Buffer.from(Array.from({ length: 70000 }, () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return (state >> 16) & 0xff;
  })));
  images.oneShort = writeFile("one-short.nes", bytes.subarray(0, kGameDataEnd - 1));
  images.justEnough = writeFile("just-enough.nes", bytes.subarray(0, kGameDataEnd));
  // The game's image padded far out, so that reading it takes the browser a while.
  const large = Buffer.alloc(48 * kMiB);
  bytes.copy(large);
  images.large = writeFile("large.nes", large);
  await engines.launch();
});

after(async () => {
  await engines.shutdown();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A file of `size` bytes, all zero, without writing them.
function sparseFile(name, size) {
  const file = path.join(scratch, name);
  fs.closeSync(fs.openSync(file, "w"));
  fs.truncateSync(file, size);
  return file;
}

// The record lines of a guide's text, by section, without headings and column headers.
function guideLines(text) {
  return text.trim().split(/\n\n/).map((block) => block.split("\n").slice(1).filter((line) => !/^\s*NAME:/.test(line)));
}

function statRow(line) {
  const [name, numbers] = line.split(":");
  return [name.trim(), ...numbers.trim().split(/\s+/)];
}

function openPage(options = {}) {
  return support.openReadyPage(engines, { url: pageUrl, ...options }, "attached");
}

async function status(page) {
  return page.evaluate(() => {
    const line = document.getElementById("status");
    // null, not undefined, for no state: some drivers pass no undefined back.
    return { state: line.dataset.state ?? null, text: line.textContent };
  });
}

// Runs in the page: a journal of what it met since, for a failure's message: each choice of a
// file (the input's change, and the files it then held), each click (where, and where the
// button then was), each press of the button, each status, and the file's facts as they are
// shown, by the page's clock. Kept until the page loads anew.
function keepJournal() {
  if (window.__pellucorJournal) return;
  const journal = window.__pellucorJournal = [];
  const note = (what) => journal.push(`${Math.round(performance.now())} ms ${what}`);
  const $ = (id) => document.getElementById(id);
  const files = () => [...$("rom").files].map((file) => `“${file.name}”`).join(", ") || "no file";
  const button = () => { const box = $("run").getBoundingClientRect(); return `the button at y ${Math.round(box.top)}–${Math.round(box.bottom)}`; };
  document.addEventListener("change", (event) => { if (event.target.id === "rom") note(`chosen: ${files()}`); }, true);
  document.addEventListener("click", (event) => note(`click at y ${Math.round(event.clientY)} on ${event.target.id || event.target.tagName}, ${button()}`), true);
  document.addEventListener("submit", () => note(`pressed, holding ${files()}`), true);
  const line = $("status"), facts = $("image-facts");
  new MutationObserver(() => note(`status ${line.dataset.state ?? "none"}: ${line.textContent}`))
    .observe(line, { childList: true, characterData: true, subtree: true, attributes: true, attributeFilter: ["data-state"] });
  new MutationObserver(() => note(`facts ${facts.hidden ? "hidden" : `shown, busy ${facts.getAttribute("aria-busy")}`}, ${button()}`))
    .observe(facts, { attributes: true, attributeFilter: ["hidden", "aria-busy"] });
}

// The status once the page has settled: a state, and not that of a run at work.
async function waitForStatus(page) {
  try {
    await page.waitForFunction(() => !["busy", undefined].includes(document.getElementById("status").dataset.state), undefined, { timeout: 30000 });
  } catch (error) {
    const journal = await page.evaluate(() => window.__pellucorJournal ?? []);
    error.message += `; the status: ${JSON.stringify(await status(page))}, the page's errors: ${JSON.stringify(page.errors())}, what the page met: ${JSON.stringify(journal)}`;
    throw error;
  }
  return status(page);
}

// Chooses `image`, types `seed` and presses the button; the status once the run has ended.
async function run(page, image, seed) {
  await page.evaluate(keepJournal);
  await page.setInputFiles("#rom", image);
  await page.fill("#seed", seed);
  await page.click("#run");
  return waitForStatus(page);
}

// The page's three downloads against the tool's files for `image` and `seedText`; with
// `patches`, also its two soft patches against the core's for `image`.
async function assertDownloadsEqualTool(page, image, seedText, { patches = false } = {}) {
  const expected = { ...toolFiles(image, seedText), ...(patches ? support.toolPatches(scratch, image) : {}) };
  const got = {};
  const links = ["original-guide", "patched-rom", "patched-guide"];
  for (const id of patches ? [...links, "patch-bps", "patch-ips"] : links) {
    const file = await page.download(`#${id}`);
    got[file.name] = file.bytes;
  }
  assert.deepEqual(Object.keys(got).sort(), Object.keys(expected).sort());
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(got[name].equals(bytes), `${name} differs from the tool's (${got[name].length} and ${bytes.length} bytes)`);
  }
  return expected;
}

// Empties a text field as a player does, with the keyboard: fill("") fires no input event in
// every driver.
async function emptyField(page, selector) {
  await page.fill(selector, "x");
  await page.focus(selector);
  await page.keyboard.press("End");
  await page.keyboard.press("Shift+Home");
  await page.keyboard.press("Backspace");
  assert.equal(await page.evaluate((s) => document.querySelector(s).value, selector), "");
}

function visibleRowTexts(page, table) {
  return page.evaluate((t) => [...document.querySelectorAll(`${t == null ? "#guide table" : `#table-${t}`} tbody tr`)]
    .filter((row) => !row.hidden && row.getClientRects().length > 0)
    .map((row) => [...row.cells].map((cell) => cell.childNodes[0].textContent.trim())), table);
}

function inView(page, selector) {
  return page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return box.height > 0 && box.top >= -1 && box.bottom <= innerHeight + 1;
  }, selector);
}

function screenshotPath(name) {
  const dir = process.env.PELLUCOR_SCREENSHOTS;
  if (!dir) return null;
  const shots = path.join(dir, engines.name);
  fs.mkdirSync(shots, { recursive: true });
  return path.join(shots, `player-${name}.png`);
}

// ---- A file that is not the game ------------------------------------------------------------

// Each warning says what each guide shows: `original` and `patched` are what it says of the
// guide to the image and to the patched copy, checked against the tool's guides below.
const checks = [
  { image: "full", warns: null },
  { image: "justEnough", warns: null },
  { image: "empty", warns: /empty/, original: /guide to your image shows only zeros/, patched: /guide to the patched copy zeros and the values the patch writes/ },
  { image: "text", warns: /does not begin the way a NES game image.*holds only 32 bytes, fewer than the 62,915 bytes/,
    original: /guides show whatever its bytes hold, and zeros where they end/, patched: /guide to the patched copy also the values the patch writes/ },
  { image: "random", warns: /does not begin the way a NES game image/, not: /fewer than|zeros/,
    original: /guides show whatever its bytes hold,/, patched: /guide to the patched copy also the values the patch writes/ },
  { image: "oneShort", warns: /holds only 62,914 bytes, fewer than the 62,915 bytes/, not: /does not begin/,
    original: /guides show whatever its bytes hold, and zeros where they end/, patched: /guide to the patched copy also the values the patch writes/ },
];

// The enemies' statistics in a guide, all in one list.
function statNumbers(text) {
  return guideLines(text)[3].flatMap((line) => statRow(line).slice(1)).map(Number);
}

for (const c of checks) {
  test(`a file that is not the game's image is named so, and its files are the tool's all the same: ${c.image}`, async () => {
    // A page for each: Chromium may hold back many downloads from one page.
    const page = await openPage();
    try {
      const now = await run(page, images[c.image], "5");
      assert.equal(now.state, "done", now.text);
      const warning = await page.evaluate(() => {
        const box = document.getElementById("warning");
        return { hidden: box.hidden, role: box.getAttribute("role"), text: box.textContent };
      });
      assert.equal(warning.role, "alert");
      if (c.warns === null) {
        assert.ok(warning.hidden, `warned: ${warning.text}`);
      } else {
        assert.ok(!warning.hidden, "no warning");
        // One short sentence first, the details after.
        const name = path.basename(images[c.image]);
        assert.equal(await page.evaluate(() => document.querySelector("#warning > p:first-child").textContent),
          c.image === "empty" ? `“${name}” is empty.` : `“${name}” may not be the game's image.`);
        assert.match(warning.text, c.warns);
        assert.match(warning.text, new RegExp(`“${path.basename(images[c.image])}”`));
        assert.match(warning.text, /made all the same/);
        if (c.not) assert.doesNotMatch(warning.text, c.not);
        assert.match(warning.text, c.original);
        assert.match(warning.text, c.patched);
        // Never that both guides show only zeros: the patched copy's holds the patch's values.
        assert.doesNotMatch(warning.text, /guides show only zeros/);
      }
      const files = await assertDownloadsEqualTool(page, images[c.image], "5", { patches: true });
      if (c.image === "empty") {
        assert.ok(statNumbers(files["original_guide.txt"].toString()).every((n) => n === 0));
        assert.ok(statNumbers(files["Kestrova_5.nes.txt"].toString()).some((n) => n !== 0));
      }
      assert.deepEqual(page.errors(), []);
    } finally {
      await page.close();
    }
  });
}

// ---- What changed, and both guides ----------------------------------------------------------

test("what the patch changed, old and new, and both guides row for row", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "8")).state, "done");
    const files = await assertDownloadsEqualTool(page, images.full, "8");
    const original = guideLines(files["original_guide.txt"].toString());
    const patched = guideLines(files["Kestrova_8.nes.txt"].toString());
    // The one enemy line the tool's guides differ in, and the enemy's name there.
    const at = patched[3].findIndex((line, i) => line !== original[3][i]);
    const before = statRow(original[3][at]);
    const after = statRow(patched[3][at]);
    const enemy = after[0];
    const columns = ["HP", "STR", "DEF", "XP", "GP"];
    const expected = `${enemy} (enemy ${at + 1} of ${patched[3].length}): ${columns.map((name, i) => `${name} ${before[i + 1]} → ${after[i + 1]}`).join(", ")} Show ${enemy}'s row`;
    assert.deepEqual(after, ["Golem", "210", "110", "70", "255", "255"]);
    assert.match(await page.evaluate(() => document.querySelector(".lead").textContent.replace(/\s+/g, " ")),
      new RegExp(`a copy of the image with the ${enemy} made much stronger`));
    const changes = await page.evaluate(() => ({
      visible: document.getElementById("changes").getClientRects().length > 0,
      items: [...document.querySelectorAll("#changes li")].map((item) => item.textContent),
    }));
    assert.ok(changes.visible);
    assert.deepEqual(changes.items, [expected]);

    // The patched copy's guide first, then the image's, each the tool's text row for row, the
    // changed row marked in words in both.
    assert.equal(await page.evaluate(() => document.getElementById("view-patched").checked), true);
    for (const [view, lines] of [["#view-patched", patched], ["#view-original", original]]) {
      await page.click(view);
      assert.deepEqual(await visibleRowTexts(page, 3), lines[3].map(statRow), view);
      const marked = await page.evaluate(() => [...document.querySelectorAll("#guide tr.changed")]
        .map((row) => [...row.cells].map((cell) => cell.textContent.trim()).join(" ")));
      assert.equal(marked.length, 1, view);
      assert.match(marked[0], /^Golem changed /, view);
    }
    assert.deepEqual(page.errors(), []);
  } finally {
    await page.close();
  }
});

test("an image the patch leaves as it is: nothing changed, nothing marked", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "1")).state, "done");
    const patched = path.join(scratch, "patched-already.nes");
    fs.writeFileSync(patched, (await page.download("#patched-rom")).bytes);
    assert.equal((await run(page, patched, "1")).state, "done");
    const after = await page.evaluate(() => ({
      items: document.querySelectorAll("#changes li").length,
      text: document.getElementById("changes").textContent,
      marked: document.querySelectorAll("#guide tr.changed").length,
    }));
    assert.deepEqual([after.items, after.marked], [0, 0]);
    assert.match(after.text, /Nothing/);
    await assertDownloadsEqualTool(page, patched, "1", { patches: true });
  } finally {
    await page.close();
  }
});

test("the change names the enemy and where it is; its button shows the row after any sort or search", async () => {
  const page = await openPage({ viewport: kPhone });
  try {
    assert.equal((await run(page, images.full, "8")).state, "done");
    const shown = () => page.evaluate(() => {
      const row = document.activeElement;
      const head = row.closest("table")?.tHead.getBoundingClientRect();
      const box = row.getBoundingClientRect();
      return { tag: row.tagName, name: row.cells?.[0].childNodes[0].textContent.trim(), table: row.closest("table")?.id,
               // In view, and not under the header row that sticks to the top.
               inView: box.top >= Math.max(0, head.bottom) - 1 && box.bottom <= innerHeight + 1 };
    });
    const want = { tag: "TR", name: "Golem", table: "table-3", inView: true };
    // Sorted by HP, then by name the other way round; searched for another enemy; each guide.
    const steps = [
      async () => {},
      () => page.click("#table-3 thead th:nth-child(2) button"),
      () => page.click("#table-3 thead th:nth-child(1) button").then(() => page.click("#table-3 thead th:nth-child(1) button")),
      () => page.fill("#filter", "dragon"),
      () => page.click("#view-original").then(() => page.fill("#filter", "slime")),
    ];
    for (const [i, step] of steps.entries()) {
      await step();
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.click("#changes li button");
      // The click may return before the page has moved the focus (WebKit's WebDriver does).
      await page.waitForFunction(() => document.activeElement?.tagName === "TR", undefined, { timeout: 30000 });
      assert.deepEqual(await shown(), want, `step ${i}`);
    }
    // The search that hid it was cleared to show it.
    assert.equal(await page.evaluate(() => document.getElementById("filter").value), "");
    assert.match(await page.evaluate(() => document.getElementById("changes").textContent), /Golem \(enemy 25 of 40\)/);
  } finally {
    await page.close();
  }
});

// ---- Find and sort --------------------------------------------------------------------------

test("the search hides the rows without its text, ignoring case; the headers sort", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "3")).state, "done");
    const lines = guideLines(toolFiles(images.full, "3")["Kestrova_3.nes.txt"].toString()).flat();
    for (const query of ["", "golem", "GOLEM", "castle", "changed", "no such thing"]) {
      await page.fill("#filter", query);
      const shown = (await visibleRowTexts(page)).length;
      const want = query === "changed" ? 1 : lines.filter((line) => line.toLowerCase().includes(query.toLowerCase())).length;
      assert.equal(shown, want, `“${query}”`);
      const rows = await visibleRowTexts(page);
      for (const row of rows) assert.ok(query === "changed" || row.join(" ").toLowerCase().includes(query.toLowerCase()), row.join(" "));
    }
    assert.ok(lines.some((line) => /golem/i.test(line)) && lines.length === 105);
    await emptyField(page, "#filter");

    const captions = await page.evaluate(() => [...document.querySelectorAll("#guide table")].map((t) => t.caption?.firstChild.firstChild.textContent.trim()));
    assert.deepEqual(captions, ["Treasures", "Place pairs", "Enemy zones", "Enemy statistics"]);

    // Numbers by value (X of the treasures, HP of the enemies), names alphabetically, each
    // again the other way round.
    const sorts = [
      { table: 0, column: 1, numeric: true },
      { table: 3, column: 1, numeric: true },
      { table: 3, column: 0, numeric: false },
    ];
    for (const s of sorts) {
      for (const direction of ["ascending", "descending"]) {
        await page.click(`#table-${s.table} thead th:nth-child(${s.column + 1}) button`);
        const values = (await visibleRowTexts(page, s.table)).map((row) => row[s.column]);
        const sign = direction === "ascending" ? 1 : -1;
        for (let i = 1; i < values.length; ++i) {
          const order = s.numeric ? Number(values[i]) - Number(values[i - 1]) : values[i].localeCompare(values[i - 1], "en", { sensitivity: "base" });
          assert.ok(order * sign >= 0, `${direction}: ${values[i - 1]} before ${values[i]}`);
        }
        const sortedHeaders = await page.evaluate((t) => [...document.querySelectorAll(`#table-${t} th[aria-sort]`)]
          .map((th) => [th.cellIndex, th.getAttribute("aria-sort")]), s.table);
        assert.deepEqual(sortedHeaders, [[s.column, direction]]);
      }
    }
    assert.deepEqual(page.errors(), []);
  } finally {
    await page.close();
  }
});

test("a table the search leaves no row folds away behind one line; the count line stands apart", async () => {
  const page = await openPage({ viewport: kPhone });
  try {
    assert.equal((await run(page, images.full, "3")).state, "done");
    const tables = () => page.evaluate(() => [0, 1, 2, 3].map((t) => {
      const frame = document.getElementById(`table-${t}`);
      const line = document.getElementById(`no-match-${t}`);
      const shownRows = [...frame.tBodies[0].rows].filter((row) => row.getClientRects().length > 0).length;
      return { table: frame.getClientRects().length > 0, shownRows, line: line.getClientRects().length > 0 ? line.textContent : null };
    }));
    await page.fill("#filter", "golem");
    assert.deepEqual(await tables(), [
      { table: false, shownRows: 0, line: "Treasures: no treasure matches “golem”." },
      { table: false, shownRows: 0, line: "Place pairs: no place pair matches “golem”." },
      { table: true, shownRows: 3, line: null },
      { table: true, shownRows: 1, line: null },
    ]);
    const file = screenshotPath("search-no-match-320");
    if (file) await page.screenshot({ path: file, fullPage: true });
    // The line under the search and the first thing below it.
    const gap = await page.evaluate(() => {
      const count = document.getElementById("filter-count").getBoundingClientRect();
      const next = [...document.getElementById("guide").children].find((part) => part.getClientRects().length > 0);
      return next.getBoundingClientRect().top - count.bottom;
    });
    assert.ok(gap >= 8, `the count line is ${gap} px from what follows`);
    // The line is as wide as the tables' room, not squeezed to a column.
    const widths = await page.evaluate(() => [document.getElementById("no-match-0").offsetWidth, document.getElementById("guide").clientWidth]);
    assert.equal(widths[0], widths[1]);

    await page.fill("#filter", "no such thing");
    assert.deepEqual((await tables()).map((t) => t.table), [false, false, false, false]);
    assert.match((await tables())[3].line, /^Enemy statistics: no enemy matches “no such thing”\.$/);
    await emptyField(page, "#filter");
    assert.deepEqual((await tables()).map((t) => [t.table, t.line]), [[true, null], [true, null], [true, null], [true, null]]);
  } finally {
    await page.close();
  }
});

test("sort buttons are named for what they do, and their focus rings are not painted over", async (t) => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "3")).state, "done");
    const names = await page.evaluate(() => [...document.querySelectorAll("#guide thead button")]
      .map((button) => [button.getAttribute("aria-label"), button.textContent.replace(/[↕▲▼]/g, "").trim()]));
    assert.equal(names.length, 4 + 2 + 6 + 6);
    for (const [label, visible] of names) assert.equal(label, `Sort by ${visible}`);

    // A window without the keyboard's focus draws no ring at all (WebKit on an X server without
    // a window manager): there is nothing to look at.
    if (!(await page.evaluate(() => document.hasFocus()))) {
      t.diagnostic(`${engines.name}: the window has no focus, so no focus ring is drawn`);
      return;
    }
    // Every header button reached with the keyboard: the middle of its ring on each side shows
    // the button itself or what lies under it, never a later cell painted over it.
    await page.focus("#filter");
    let checked = 0;
    for (let tab = 0; tab < 40 && checked < names.length; ++tab) {
      await page.keyboard.press("Tab");
      const ring = await page.evaluate(() => {
        const button = document.activeElement;
        if (!button.closest("thead")) return null;
        button.scrollIntoView({ block: "center", inline: "center" });
        const style = getComputedStyle(button);
        if (style.outlineStyle === "none") return { label: button.getAttribute("aria-label"), drawn: false };
        const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth) / 2;
        const box = button.getBoundingClientRect();
        const midX = (box.left + box.right) / 2, midY = (box.top + box.bottom) / 2;
        const points = [[box.left - reach, midY], [box.right + reach, midY], [midX, box.top - reach], [midX, box.bottom + reach]];
        const covered = points.filter(([x, y]) => {
          const top = document.elementFromPoint(x, y);
          return !(top && (button.contains(top) || top.contains(button)));
        });
        return { label: button.getAttribute("aria-label"), drawn: true, covered: covered.map((p) => p.map(Math.round).join(",")) };
      });
      if (ring === null) continue;
      ++checked;
      assert.deepEqual(ring, { label: ring.label, drawn: true, covered: [] });
    }
    assert.equal(checked, names.length, "not every sort button was reached with Tab");
  } finally {
    await page.close();
  }
});

test("column headers stay in view while a long table scrolls, on a desktop and a phone", async () => {
  for (const viewport of [kDesktop, kPhone]) {
    const page = await openPage({ viewport });
    try {
      assert.equal((await run(page, images.full, "3")).state, "done");
      for (const table of [2, 3]) {
        const where = await page.evaluate((t) => {
          const element = document.querySelectorAll("#guide table")[t];
          window.scrollTo(0, element.getBoundingClientRect().top + scrollY + element.offsetHeight / 2);
          return { table: element.getBoundingClientRect().top, head: element.tHead.rows[0].cells[0].getBoundingClientRect().top };
        }, table);
        assert.ok(where.table < 0, `table ${table} did not scroll: ${JSON.stringify(where)}`);
        assert.ok(Math.abs(where.head) <= 1, `table ${table}'s header at ${where.head} px on ${viewport.width} px`);
      }
    } finally {
      await page.close();
    }
  }
});

// ---- The result in view, the links, the seed ------------------------------------------------

// Pressed as a player can although it does not look ready: Playwright's click would wait for it.
function pressWithoutFile(page) {
  return page.evaluate(() => document.getElementById("run").click());
}

test("after a run the focus is on the results, in view on a phone; after an error on the field", async () => {
  const page = await openPage({ viewport: kPhone });
  try {
    await pressWithoutFile(page);
    let now = await status(page);
    assert.equal(now.state, "error");
    assert.match(now.text, /No file chosen/);
    assert.ok(["rom", "status"].includes(await page.evaluate(() => document.activeElement.id)));
    assert.ok(await inView(page, "#status"));

    now = await run(page, images.full, "123");
    assert.equal(now.state, "done");
    const focus = await page.evaluate(() => {
      const results = document.activeElement;
      return { id: results.id, tabIndex: results.tabIndex, heading: results.querySelector("h2")?.textContent,
               holds: ["original-guide", "patched-rom", "patched-guide", "changes"].every((id) => results.contains(document.getElementById(id))) };
    });
    assert.deepEqual(focus, { id: "results", tabIndex: -1, heading: "Your files", holds: true });
    // The page brings the results into view in the frame after "Done".
    const shown = ["#results h2", "#original-guide", "#patched-rom", "#patched-guide"];
    await page.waitForFunction((ids) => ids.every((id) => {
      const box = document.querySelector(id).getBoundingClientRect();
      return box.height > 0 && box.top >= -1 && box.bottom <= innerHeight + 1;
    }), shown, { timeout: 5000 }).catch(() => {});
    for (const id of shown) assert.ok(await inView(page, id), `${id} is out of view`);
    if (screenshotPath("phone-done")) await page.screenshot({ path: screenshotPath("phone-done") });

    // Larger than the page takes: refused, the message in view.
    await page.setInputFiles("#rom", sparseFile("huge.nes", 64 * kMiB + 1));
    now = await status(page);
    assert.equal(now.state, "error");
    assert.match(now.text, /67,108,865 bytes/);
    assert.ok(["rom", "status"].includes(await page.evaluate(() => document.activeElement.id)));
    assert.ok(await inView(page, "#status"));
  } finally {
    await page.close();
  }
});

const linkTexts = (page) => page.evaluate(() => ["original-guide", "patched-rom", "patched-guide", "patch-bps", "patch-ips"]
  .map((id) => document.getElementById(id).textContent.replace(/\s+/g, " ").trim()));

test("each link says what the file is, its name and its size", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "123")).state, "done");
    const files = { ...toolFiles(images.full, "123"), ...support.toolPatches(scratch, images.full) };
    const size = (name) => `${files[name].length.toLocaleString("en-US")} bytes`;
    assert.deepEqual(await linkTexts(page), [
      `Guide to your image original_guide.txt, ${size("original_guide.txt")}`,
      `Patched copy Kestrova_123.nes, ${size("Kestrova_123.nes")}`,
      `Guide to the patched copy Kestrova_123.nes.txt, ${size("Kestrova_123.nes.txt")}`,
      `Patch for emulators, BPS game.bps, ${size("game.bps")}`,
      `Patch for emulators, IPS game.ips, ${size("game.ips")}`,
    ]);
    const results = await page.evaluate(() => document.getElementById("results").textContent.replace(/\s+/g, " "));
    assert.match(results, /Downloads folder/);
    assert.match(results, /save a patch beside your image under the name shown: most emulators and many handhelds apply it each time the game starts/);
    assert.match(results, /The BPS patch is refused on any image but yours; both patches are the same for every seed/);
  } finally {
    await page.close();
  }
});

test("the patches are named after the chosen file less its last extension, whatever the seed", async () => {
  const page = await openPage();
  try {
    const bytes = fs.readFileSync(images.full);
    const cases = [["My Game (USA).nes", "My Game (USA).bps", "My Game (USA).ips"],
      ["GAME.NES", "GAME.bps", "GAME.ips"], ["cartridge", "cartridge.bps", "cartridge.ips"],
      ["дракон.v2.nes", "дракон.v2.bps", "дракон.v2.ips"]];
    for (const [i, [file, bps, ips]] of cases.entries()) {
      const image = writeFile(file, bytes);
      assert.equal((await run(page, image, String(100 + i))).state, "done");
      const names = await page.evaluate(() => ["patch-bps", "patch-ips"].map((id) => document.getElementById(id).download));
      assert.deepEqual(names, [bps, ips], file);
      const texts = await linkTexts(page);
      assert.match(texts[3], new RegExp(`^Patch for emulators, BPS ${bps.replace(/[()]/g, "\\$&")}, \\d+ bytes$`));
      // The browser saves them under those names, as the core made them; one name is enough.
      if (i !== 0) continue;
      const expected = support.toolPatches(scratch, image);
      for (const [id, name] of [["patch-bps", bps], ["patch-ips", ips]]) {
        const got = await page.download(`#${id}`);
        assert.equal(got.name, name);
        assert.ok(got.bytes.equals(expected[name]), `${name} differs from the core's`);
      }
    }
  } finally {
    await page.close();
  }
});

test("the seed: the name shown as it is typed is the tool's, and Enter makes the files", async () => {
  const page = await openPage();
  try {
    assert.match(await page.evaluate(() => document.getElementById("seed-hint").textContent), /always the same.*only names the files/s);
    assert.match(await page.evaluate(() => document.getElementById("name-preview").textContent), /current time/);
    for (const [text, name] of [["123", "Kestrova_123.nes"], ["abc", "Kestrova_294.nes"], ["дракон", "Kestrova_-774.nes"], ["  +0099x", null], ["", null]]) {
      await page.fill("#seed", text);
      const preview = await page.evaluate(() => document.getElementById("name-preview").textContent);
      if (text === "") {
        // As a player empties it: fill("") fires no input event in every driver.
        await emptyField(page, "#seed");
        const emptied = await page.evaluate(() => document.getElementById("name-preview").textContent);
        assert.match(emptied, /current time/);
        continue;
      }
      const tools = Object.keys(toolFiles(images.full, text)).find((file) => file.endsWith(".nes"));
      if (name) assert.equal(tools, name);
      assert.ok(preview.includes(tools) && preview.includes(`${tools}.txt`), `${text}: ${preview}`);
    }

    await page.setInputFiles("#rom", images.full);
    await page.fill("#seed", "");
    await page.focus("#seed");
    await page.keyboard.type("77");
    await page.keyboard.press("Enter");
    assert.equal((await waitForStatus(page)).state, "done");
    await assertDownloadsEqualTool(page, images.full, "77");
  } finally {
    await page.close();
  }
});

// ---- No stale results -----------------------------------------------------------------------

test("a seed typed after a run: the status no longer says the files are ready, until the seed gives their names again", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "111")).state, "done");
    const done = (await status(page)).text;
    const links = () => page.evaluate(() => document.getElementById("patched-rom").download);
    await page.focus("#seed");
    await page.keyboard.press("End");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("2");
    let now = await status(page);
    assert.equal(now.state, "stale");
    assert.match(now.text, /files below are for the earlier seed: Kestrova_111\.nes/);
    assert.match(now.text, /Press “Make the files” to make Kestrova_112\.nes/);
    assert.equal(await links(), "Kestrova_111.nes");
    // The same name by another seed text is no change.
    await page.fill("#seed", "0111");
    assert.deepEqual(await status(page), { state: "done", text: done });
    await emptyField(page, "#seed");
    now = await status(page);
    assert.equal(now.state, "stale");
    assert.match(now.text, /named after the current time/);
    await page.keyboard.type("222");
    await page.keyboard.press("Enter");
    assert.equal((await waitForStatus(page)).state, "done");
    await assertDownloadsEqualTool(page, images.full, "222");
  } finally {
    await page.close();
  }
});

test("during a run the status says the page is at work, painted before the work, and the results are busy", async () => {
  for (const image of [images.full, images.large]) {
    const page = await openPage();
    try {
      await page.setInputFiles("#rom", image);
      await page.fill("#seed", "9");
      // What each animation frame, just before its paint, finds from the click on.
      const seen = await page.evaluate(() => new Promise((resolve) => {
        const frames = [];
        const status = document.getElementById("status");
        const look = () => {
          frames.push({ state: status.dataset.state ?? null, text: status.textContent,
                        busy: ["results", "guides"].map((id) => document.getElementById(id).getAttribute("aria-busy")) });
          if (status.dataset.state === "done") resolve(frames);
          else requestAnimationFrame(look);
        };
        document.getElementById("run").click();
        requestAnimationFrame(look);
      }));
      const busy = seen.filter((frame) => frame.state === "busy");
      assert.ok(busy.length >= 1, `no frame painted the busy state: ${JSON.stringify(seen)}`);
      for (const frame of busy) {
        assert.match(frame.text, /^Working on “.*”…$/);
        assert.deepEqual(frame.busy, ["true", "true"]);
      }
      assert.deepEqual(seen[seen.length - 1].busy, [null, null]);
      assert.equal((await waitForStatus(page)).state, "done");
    } finally {
      await page.close();
    }
  }
});


// The click and the change are made in one go in the page, so the change always comes before
// the run has read its file, whatever the file's size.
// When the run ends, the status says that its files are for the earlier seed, as for a seed
// typed after it.
test("a seed typed right after the click does not rename the run's files, and the run ends saying so", async () => {
  for (const image of [images.full, images.large]) {
    const page = await openPage();
    try {
      await page.setInputFiles("#rom", image);
      await page.fill("#seed", "123");
      await page.evaluate(() => {
        document.getElementById("run").click();
        const seed = document.getElementById("seed");
        seed.value = "999";
        seed.dispatchEvent(new Event("input", { bubbles: true }));
      });
      const now = await waitForStatus(page);
      assert.equal(now.state, "stale", now.text);
      assert.match(now.text, /files below are for the earlier seed: Kestrova_123\.nes.*to make Kestrova_999\.nes/);
      assert.match(await page.evaluate(() => document.getElementById("name-preview").textContent), /Kestrova_999\.nes/);
      await assertDownloadsEqualTool(page, image, "123");
      // The seed back as it was at the click: the files are its own again.
      await page.fill("#seed", "123");
      assert.equal((await status(page)).state, "done");
    } finally {
      await page.close();
    }
  }
});

for (const how of ["chosen", "dropped"]) {
  test(`a file ${how} during a run discards that run's results`, async () => {
    const page = await openPage();
    try {
      await page.setInputFiles("#rom", images.large);
      await page.fill("#seed", "4");
      const other = [...fs.readFileSync(images.text)];
      await page.evaluate(([drop, bytes]) => {
        document.getElementById("run").click();
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], "other.nes"));
        if (drop) {
          document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
        } else {
          const rom = document.getElementById("rom");
          rom.files = transfer.files;
          rom.dispatchEvent(new Event("change", { bubbles: true }));
        }
      }, [how === "dropped", other]);
      // Time for the large image's read to end, had the run kept going.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      let now = await status(page);
      assert.equal(now.state, null, now.text);
      assert.match(now.text, /“other\.nes” \(32 bytes\) chosen/);
      assert.equal(await page.evaluate(() => document.querySelectorAll("a[id][href]").length), 0);

      await page.click("#run");
      now = await waitForStatus(page);
      assert.equal(now.state, "done", now.text);
      assert.equal(await page.evaluate(() => document.getElementById("warning").hidden), false);
      await assertDownloadsEqualTool(page, images.text, "4");
    } finally {
      await page.close();
    }
  });
}

test("two clicks make one run", async () => {
  const page = await openPage();
  try {
    await page.setInputFiles("#rom", images.large);
    await page.fill("#seed", "2");
    await page.evaluate(() => {
      window.doneCount = 0;
      new MutationObserver(() => { if (document.getElementById("status").dataset.state === "done") ++window.doneCount; })
        .observe(document.getElementById("status"), { attributes: true, attributeFilter: ["data-state"] });
      document.getElementById("run").click();
      document.getElementById("run").click();
    });
    assert.equal((await waitForStatus(page)).state, "done");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await page.evaluate(() => window.doneCount), 1);
  } finally {
    await page.close();
  }
});

// Drops `name` holding `size` zero bytes (or the bytes of `from`) on the page, as a browser does.
function dropFile(page, name, { size = 0, from = null } = {}) {
  return page.evaluate(([fileName, length, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([data ? new Uint8Array(data) : new Uint8Array(length)], fileName));
    document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, size, from ? [...fs.readFileSync(from)] : null]);
}

test("the focus never falls to the page's body: a drop, a new choice or an error with the focus in the results", async () => {
  const page = await openPage();
  try {
    // Where the focus is in the results, and what takes it away.
    const places = ["#patched-rom", "#filter", "#table-3 thead button", "#changes li button"];
    const takers = [
      { name: "a drop", act: () => dropFile(page, "other.nes", { from: images.full }), state: null },
      { name: "a choice", act: () => page.setInputFiles("#rom", images.text), state: null },
      { name: "a folder dropped", act: () => page.evaluate(() => {
        const drop = new Event("drop", { bubbles: true, cancelable: true });
        Object.defineProperty(drop, "dataTransfer", { value: { types: ["Files"], files: [new File([], "saves")],
          items: [{ kind: "file", webkitGetAsEntry: () => ({ isDirectory: true }) }] } });
        document.body.dispatchEvent(drop);
      }), state: "error" },
      { name: "a file too large", act: () => dropFile(page, "huge.nes", { size: 64 * kMiB + 1 }), state: "error" },
    ];
    for (const taker of takers) {
      for (const place of places) {
        assert.equal((await run(page, images.full, "4")).state, "done");
        await page.focus(place);
        assert.equal(await page.evaluate((p) => document.activeElement === document.querySelector(p), place), true, place);
        await taker.act();
        const after = await page.evaluate(() => ({ body: document.activeElement === document.body, id: document.activeElement.id,
          results: document.getElementById("results").hidden, state: document.getElementById("status").dataset.state ?? null }));
        assert.deepEqual(after, { body: false, id: after.id, results: true, state: taker.state }, `${taker.name} with the focus on ${place}`);
        assert.ok(["run", "status", "rom"].includes(after.id), `${taker.name} with the focus on ${place}: on #${after.id}`);
      }
    }
  } finally {
    await page.close();
  }
});

// Runs in the page: the file field and the button as a player finds them.
function fieldAndButton() {
  const button = document.getElementById("run");
  return { files: [...document.getElementById("rom").files].map((file) => file.name),
           ready: !button.disabled && button.getAttribute("aria-disabled") !== "true",
           look: getComputedStyle(button).backgroundColor };
}

test("a file over 64 MiB is refused as soon as it is chosen or dropped, leaving the field empty and the button not ready; 64 MiB is welcome", async () => {
  const page = await openPage();
  try {
    const waiting = await page.evaluate(fieldAndButton);
    assert.deepEqual([waiting.files, waiting.ready], [[], false]);
    for (const [how, size, state] of [["chosen", 64 * kMiB, null], ["chosen", 64 * kMiB + 1, "error"],
      ["dropped", 64 * kMiB, null], ["dropped", 64 * kMiB + 1, "error"]]) {
      const name = `${how}-${size}.nes`;
      if (how === "chosen") await page.setInputFiles("#rom", sparseFile(name, size));
      else await dropFile(page, name, { size });
      const now = await status(page);
      assert.equal(now.state, state, `${name}: ${now.text}`);
      assert.match(now.text, state === "error" ? new RegExp(`“${name}” holds 67,108,865 bytes: files over 64 MiB \\(67,108,864 bytes\\) are refused`)
        : new RegExp(`“${name}” \\(67,108,864 bytes\\) chosen`));
      const field = await page.evaluate(fieldAndButton);
      if (state === "error") {
        assert.deepEqual(field, { ...waiting, files: [] }, name);
        // A press then asks for a file rather than repeating the refusal.
        await pressWithoutFile(page);
        assert.match((await status(page)).text, /^No file chosen/);
      } else {
        assert.deepEqual([field.files, field.ready], [[name], true], name);
        assert.notEqual(field.look, waiting.look, `${name}: the button looks as it did without a file`);
      }
    }
  } finally {
    await page.close();
  }
});

test("drops: a folder is named a folder, of two files the first is taken and said so", async () => {
  const page = await openPage();
  try {
    // Neither driver can drop a real folder; the browser hands one over as a File whose entry
    // is a directory, which is what this event carries.
    await page.evaluate(() => {
      const drop = new Event("drop", { bubbles: true, cancelable: true });
      const folder = new File([], "saves");
      Object.defineProperty(drop, "dataTransfer", { value: {
        types: ["Files"], files: [folder],
        items: [{ kind: "file", webkitGetAsEntry: () => ({ isDirectory: true, isFile: false }) }],
      } });
      document.body.dispatchEvent(drop);
    });
    let now = await status(page);
    assert.equal(now.state, "error");
    assert.match(now.text, /“saves” is a folder/);
    assert.deepEqual((({ files, ready }) => ({ files, ready }))(await page.evaluate(fieldAndButton)), { files: [], ready: false });

    const bytes = [...fs.readFileSync(images.full)];
    await page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], "first.nes"));
      transfer.items.add(new File(["second"], "second.txt"));
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    now = await status(page);
    assert.match(now.text, /2 items.*took the first.*“first\.nes”/);
    assert.deepEqual(await page.evaluate(() => [...document.getElementById("rom").files].map((f) => f.name)), ["first.nes"]);
    await page.fill("#seed", "6");
    await page.click("#run");
    assert.equal((await waitForStatus(page)).state, "done");
    await assertDownloadsEqualTool(page, images.full, "6");
  } finally {
    await page.close();
  }
});

test("sizes in messages are exact, and given as the file's facts give them", async () => {
  const page = await openPage();
  try {
    for (const [size, words] of [[17, "17 bytes"], [1, "1 byte"], [1024, "1,024 bytes"], [81936, "81,936 bytes"],
      [64 * kMiB, "67,108,864 bytes"], [64 * kMiB + 1, "67,108,865 bytes"], [64 * kMiB + 1024 + 2, "67,109,890 bytes"]]) {
      await page.setInputFiles("#rom", sparseFile(`size-${size}.nes`, size));
      // Over 64 MiB a file is refused as it is chosen, its size said as exactly.
      assert.match((await status(page)).text, new RegExp(size > 64 * kMiB ? `holds ${words}: files over 64 MiB` : `\\(${words}\\) chosen`), String(size));
      if (size > 64 * kMiB) continue;
      await page.waitForFunction(() => document.getElementById("image-facts").getAttribute("aria-busy") === "false", undefined, { timeout: 30000 });
      assert.equal(await page.evaluate(() => document.querySelector("#image-facts dd").textContent), words, String(size));
    }
  } finally {
    await page.close();
  }
});

// ---- Everyone -------------------------------------------------------------------------------

const kAxeTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"];

// The page brought into one of the states a player sees.
const states = {
  ready: async () => {},
  refused: async (page) => {
    await pressWithoutFile(page);
    assert.equal((await status(page)).state, "error");
  },
  done: async (page) => assert.equal((await run(page, images.full, "123")).state, "done"),
  warning: async (page) => {
    assert.equal((await run(page, images.text, "123")).state, "done");
    assert.equal(await page.evaluate(() => document.getElementById("warning").hidden), false);
  },
};

test("axe-core finds no violation in any state, light or dark", async (t) => {
  for (const colorScheme of ["light", "dark"]) {
    for (const [state, reach] of Object.entries(states)) {
      const page = await openPage({ colorScheme });
      try {
        if (!page.supports("axe")) return t.skip(`${engines.name}: axe-core cannot run in the page`);
        await reach(page);
        const violations = await page.axe({ runOnly: kAxeTags });
        assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`), [], `${state}, ${colorScheme}`);
        for (const viewport of [kDesktop, kPhone]) {
          const file = screenshotPath(`${state}-${colorScheme}-${viewport.width}`);
          if (!file) continue;
          await page.setViewportSize(viewport);
          await page.screenshot({ path: file });
        }
      } finally {
        await page.close();
      }
    }
  }
});

// Runs in the page: the contrast of the edges of fields, the button and the drop zone against
// the page's background, by WCAG's formula.
function edgeContrasts() {
  const channels = (color) => (color.match(/[\d.]+/g) || []).map(Number);
  const luminance = (color) => {
    const [r, g, b] = channels(color).map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  const background = getComputedStyle(document.body).backgroundColor;
  const edge = (id, part = "borderTopColor") => {
    const style = getComputedStyle(document.getElementById(id));
    return style.borderTopStyle === "none" || parseFloat(style.borderTopWidth) === 0 ? 1 : ratio(style[part], background);
  };
  const button = getComputedStyle(document.getElementById("run"));
  return {
    opaque: channels(background).length === 3 || channels(background)[3] === 1,
    seed: edge("seed"), filter: edge("filter"), dropZone: edge("form"),
    button: Math.max(ratio(button.backgroundColor, background), edge("run")),
  };
}

test("edges of fields, the button and the drop zone at 3:1; a border on the button in forced colours", async (t) => {
  for (const colorScheme of ["light", "dark"]) {
    const page = await openPage({ colorScheme });
    try {
      await states.done(page);
      const contrasts = await page.evaluate(edgeContrasts);
      assert.ok(contrasts.opaque, "the page has no background of its own");
      for (const [part, value] of Object.entries(contrasts)) {
        if (part !== "opaque") assert.ok(value >= 3, `${colorScheme}: ${part} at ${value.toFixed(2)}:1`);
      }
    } finally {
      await page.close();
    }
  }

  const page = await openPage();
  try {
    if (!page.supports("forcedColors")) return t.skip(`${engines.name}: no forced colours`);
    await page.emulateMedia({ forcedColors: "active" });
    await states.done(page);
    const border = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById("run"));
      return { style: style.borderTopStyle, width: parseFloat(style.borderTopWidth) };
    });
    assert.notEqual(border.style, "none");
    assert.ok(border.width >= 1, `the button's border is ${border.width} px`);
    assert.ok((await page.evaluate(edgeContrasts)).button >= 3);
    for (const viewport of [kDesktop, kPhone]) {
      const file = screenshotPath(`forced-colours-${viewport.width}`);
      if (!file) continue;
      await page.setViewportSize(viewport);
      await page.screenshot({ path: file });
    }
  } finally {
    await page.close();
  }
});

test("the browser's font size scales all text", async (t) => {
  // Runs in the page: the font size of each kind of text, in px.
  const sizes = () => Object.fromEntries(["h1", ".lead", "label", ".hint", "#seed", "#run", "#status", "#results h2",
    "#original-guide", "#changes li", "#guide caption", "#guide thead button", "#guide td"]
    .map((selector) => [selector, parseFloat(getComputedStyle(document.querySelector(selector)).fontSize)]));
  const plain = await openPage();
  let normal, normalLine;
  try {
    await states.done(plain);
    normal = await plain.evaluate(sizes);
    normalLine = await plain.evaluate(firstLineHeight);
  } finally {
    await plain.close();
  }
  const page = await openPage();
  try {
    if (!page.supports("fontSize")) return t.skip(`${engines.name}: the font size cannot be set`);
    await page.setDefaultFontSize(24);
    await page.waitForSelector("#run:not([disabled])", { state: "attached" });
    await states.done(page);
    const large = await page.evaluate(sizes);
    for (const [selector, px] of Object.entries(normal)) {
      assert.ok(Math.abs(large[selector] / px - 1.5) < 0.05, `${selector}: ${px} px, then ${large[selector]} px at a 24 px setting`);
    }
    // Laid out at that size too, not only computed so.
    const line = await page.evaluate(firstLineHeight);
    assert.ok(Math.abs(line / normalLine - 1.5) < 0.08, `a line ${normalLine} px high, then ${line} px at a 24 px setting`);
    const file = screenshotPath("font-24-320");
    if (file) {
      await page.setViewportSize(kPhone);
      await page.screenshot({ path: file });
    }
  } finally {
    await page.close();
  }
});

// Runs in the page: whatever overflows the page sideways, and every table box as the player
// meets it: a table that is wider than its box scrolls in it, and such a box can be focused, is
// named by its caption and says that it scrolls; a box that does not scroll says nothing of it.
// Looked at after the next frame has been laid out, when the page has fitted its tables, as the
// player first sees them.
async function sidewaysFaults() {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const faults = [];
  if (document.documentElement.scrollWidth > innerWidth) faults.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  for (const box of document.querySelectorAll("#guide .table-box")) {
    const table = box.querySelector("table");
    if (box.getClientRects().length === 0) continue;
    const wide = table.offsetWidth > box.clientWidth;
    const hint = box.querySelector(".scroll-hint").getClientRects().length > 0;
    if (hint !== wide) faults.push(`${table.id} ${wide ? "scrolls without saying so" : "says it scrolls, and does not"}`);
    if (!wide) continue;
    const style = getComputedStyle(box);
    if (!["auto", "scroll"].includes(style.overflowX)) faults.push(`${table.id} is wider than its box, which does not scroll`);
    if (box.tabIndex !== 0) faults.push(`${table.id}'s box cannot be focused`);
    if (box.getAttribute("role") !== "region" || box.getAttribute("aria-labelledby") !== table.caption.id) faults.push(`${table.id}'s box is not named by its caption`);
  }
  return faults;
}

// Runs in the page: the height of the lead paragraph's first line as laid out, in px, which grows
// with the text only where the browser lays the page out anew at its size.
function firstLineHeight() {
  const range = document.createRange();
  range.selectNodeContents(document.querySelector(".lead"));
  return range.getClientRects()[0].height;
}

// The file's facts and checksums, and after the run the copy's, are drawn once worked out.
function factsShown(page, ids) {
  return page.waitForFunction((list) => list.every((id) => document.getElementById(id).getAttribute("aria-busy") === "false"),
    ids, { timeout: 30000 });
}

// Runs `each(page, fontSize)` on a phone page at the browser's text size of 16 px, the default,
// and of 32 px where the engine can set it, each page closed afterwards. The text is checked to
// be laid out at that size, not only computed so: its line is twice as high at 32 px.
async function atPhoneTextSizes(t, each) {
  let lineAt16 = null;
  for (const fontSize of [16, 32]) {
    const page = await openPage({ viewport: kPhone });
    try {
      if (fontSize !== 16) {
        if (!page.supports("fontSize")) { t.diagnostic(`${engines.name}: the font size cannot be set`); continue; }
        await page.setDefaultFontSize(fontSize);
        await page.waitForSelector("#run:not([disabled])", { state: "attached" });
      }
      assert.equal(await page.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize)), fontSize);
      const line = await page.evaluate(firstLineHeight);
      lineAt16 ??= line;
      assert.ok(Math.abs(line / lineAt16 - fontSize / 16) < 0.1, `a line ${lineAt16} px high at 16 px, ${line} px at ${fontSize} px`);
      await each(page, fontSize);
    } finally {
      await page.close();
    }
  }
}

// The file `long` chosen, run, and a warning for a file of its name: nothing scrolls sideways
// but a table in its box. `between(page)` runs after the run, before the warning.
async function assertLongNameFits(page, long, which, between = async () => {}) {
  await page.setInputFiles("#rom", long);
  await factsShown(page, ["image-facts"]);
  assert.deepEqual(await page.evaluate(sidewaysFaults), [], `${which}, chosen`);
  assert.ok((await status(page)).text.includes(path.basename(long)), `${which}: the name is not in the status`);
  assert.equal((await run(page, long, "111")).state, "done");
  await factsShown(page, ["image-facts", "copy-facts", "bps-facts", "ips-facts"]);
  assert.deepEqual(await page.evaluate(sidewaysFaults), [], `${which}, done`);
  await between(page);
  // The warning, with the long name in it.
  assert.equal((await run(page, writeFile(`${path.basename(long, ".nes")}.txt`, "not a game"), "1")).state, "done");
  assert.deepEqual(await page.evaluate(sidewaysFaults), [], `${which}, warning`);
}

test("on a 320 px phone, with a long file name and with text at 200%, nothing scrolls sideways but a table in its box", async (t) => {
  // Hyphenated words, which may break at every hyphen.
  const long = writeFile(`${"My-backups-of-the-cartridge-".repeat(5).slice(0, 120)}.nes`, fs.readFileSync(images.full));
  assert.equal(path.basename(long).length, 124);
  await atPhoneTextSizes(t, async (page, fontSize) => {
    const shot = async (name) => {
      const file = screenshotPath(`phone-${fontSize}px-${name}`);
      if (file) await page.screenshot({ path: file, fullPage: true });
    };
    await assertLongNameFits(page, long, `${fontSize} px`, async () => {
      await shot("done");
      // At the phone's own text size every table fits the screen, so its headers can stick.
      const scrolling = await page.evaluate(() => [...document.querySelectorAll("#guide .table-box.scrolls table")].map((table) => table.id));
      if (fontSize === 16) assert.deepEqual(scrolling, []);
      for (const [what, act] of [["the other guide", () => page.click("#view-original")], ["a search", () => page.fill("#filter", "golem")],
        ["a seed typed", () => page.fill("#seed", "222")]]) {
        await act();
        assert.deepEqual(await page.evaluate(sidewaysFaults), [], `${fontSize} px, ${what}`);
      }
      await shot("search");
    });
  });
});

// Names as players' files have them, which break nowhere: a dump list's name, with underscores
// and brackets, and one long word.
test("on a 320 px phone, a dump list's long name and one long word fit too, also with text at 200%", async (t) => {
    const bytes = fs.readFileSync(images.full);
    const names = [
      "Legend_of_the_Kestrova_Chronicles_(USA)_(Rev_1)_[!]_[T+Fre1.02_by_the_Translators_Guild]_[o1]_[h1C]_[b2].nes",
      `${"Kestrovachroniclescartridgebackup".repeat(4).slice(0, 120)}.nes`,
    ].map((name) => writeFile(name, bytes));
    await atPhoneTextSizes(t, async (page, fontSize) => {
      for (const long of names) await assertLongNameFits(page, long, `${fontSize} px, ${path.basename(long).slice(0, 20)}…`);
    });
  });

test("without WebAssembly the page says the browser cannot run it; without script, <noscript> does", async () => {
  const html = fs.readFileSync(pagePath, "utf8");
  const noscript = html.match(/<noscript>(?:(?!<\/noscript>)[\s\S])*JavaScript[\s\S]*?<\/noscript>/);
  assert.ok(noscript, "no <noscript> message about JavaScript");

  const stripped = path.join(scratch, "no-wasm.html");
  fs.writeFileSync(stripped, support.withHashes(html.replace("<head>", "<head><script>delete globalThis.WebAssembly;</script>")));
  const page = await engines.openPage({ url: pathToFileURL(stripped).href });
  try {
    await page.waitForFunction(() => document.getElementById("status").dataset.state === "error", undefined, { timeout: 10000 });
    const now = await status(page);
    assert.match(now.text, /cannot run/);
    assert.match(now.text, /WebAssembly/);
    assert.doesNotMatch(now.text, /memory/);
    assert.equal(await page.evaluate(() => document.getElementById("run").disabled), true);
  } finally {
    await page.close();
  }
});

test("a module that does not compile and memory that runs out each have their own message", async () => {
  // The inlined WebAssembly with its first bytes, the magic number, spoilt.
  const html = fs.readFileSync(pagePath, "utf8");
  const magic = "data:application/octet-stream;base64,AGFzbQ";
  assert.ok(html.includes(magic), "no inlined WebAssembly found");
  const spoilt = path.join(scratch, "spoilt.html");
  fs.writeFileSync(spoilt, support.withHashes(html.replace(magic, "data:application/octet-stream;base64,AAAAAA")));
  let page = await engines.openPage({ url: pathToFileURL(spoilt).href });
  try {
    await page.waitForFunction(() => document.getElementById("status").dataset.state === "error", undefined, { timeout: 10000 });
    const now = await status(page);
    assert.match(now.text, /could not start the page: its compiled part, in WebAssembly, did not compile/);
    assert.doesNotMatch(now.text, /memory|has no WebAssembly/);
    assert.equal(await page.evaluate(() => document.getElementById("run").disabled), true);
  } finally {
    await page.close();
  }

  page = await openPage();
  try {
    // The tool's memory will not grow for the image: its allocator says no, as when the browser
    // refuses the memory.
    await page.evaluate(() => {
      // The first call binds _pellucor_alloc to the module's own export, which is wrapped then.
      window._pellucor_free(window._pellucor_alloc(1));
      const allocate = window._pellucor_alloc;
      window._pellucor_alloc = (size) => (size > 65536 ? 0 : allocate(size));
    });
    let now = await run(page, images.full, "1");
    assert.equal(now.state, "error");
    assert.match(now.text, /did not give the page the memory to hold “game\.nes” \(81,936 bytes\)/);
    assert.doesNotMatch(now.text, /compile|WebAssembly/);
    // A smaller file, or more memory, and the page goes on.
    assert.equal(await page.evaluate(() => document.getElementById("run").disabled), false);
    now = await run(page, images.text, "1");
    assert.equal(now.state, "done", now.text);
  } finally {
    await page.close();
  }
});

test("the page's policy names its scripts and styles by their hashes: an injected script or style does nothing", async () => {
  const html = fs.readFileSync(pagePath, "utf8");
  const policy = html.match(/http-equiv="Content-Security-Policy"\s+content="([^"]*)"/)[1];
  assert.doesNotMatch(policy, /unsafe-inline/);
  assert.match(policy, /script-src 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]+=*'){2};/);
  assert.match(policy, /style-src( 'sha256-[A-Za-z0-9+/]+=*'){2};/);
  // The build's hashes are those of the page as it is.
  assert.equal(support.withHashes(html), html);

  const page = await openPage();
  try {
    // Whatever the policy blocks from here on: nothing of the page's own, in a run, a search
    // and a sort, and the script and style injected after them.
    await page.evaluate(() => {
      window.__blocked = [];
      document.addEventListener("securitypolicyviolation", (event) => window.__blocked.push(event.effectiveDirective.replace(/-elem$/, "")));
    });
    assert.equal((await run(page, images.full, "1")).state, "done");
    await page.fill("#filter", "golem");
    await page.click("#table-3 thead th:nth-child(2) button");
    assert.deepEqual(await page.evaluate(() => window.__blocked), []);
    const injected = await page.evaluate(() => new Promise((resolve) => {
      const script = document.createElement("script");
      script.textContent = "window.injected = true;";
      document.body.append(script);
      const style = document.createElement("style");
      style.textContent = "body { margin-left: 123px; }";
      document.head.append(style);
      setTimeout(() => resolve({ ran: window.injected === true, styled: getComputedStyle(document.body).marginLeft === "123px",
                                 blocked: window.__blocked.sort() }), 200);
    }));
    assert.deepEqual(injected, { ran: false, styled: false, blocked: ["script-src", "style-src"] });
    // The page's own style does apply.
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("run")).fontWeight), "600");
  } finally {
    await page.close();
  }
});

test("after runs on a 64 MiB image the page holds the image once", async () => {
  const page = await openPage();
  try {
    const image = sparseFile("memory.nes", 64 * kMiB);
    const sizes = [];
    // Each run clicked while the chosen file's checksums are being worked out, and measured once
    // the run's own checksums, of the image and of the copy, are shown.
    for (let i = 0; i < 3; ++i) {
      assert.equal((await run(page, image, String(i))).state, "done");
      await page.waitForFunction(() => ["image-facts", "copy-facts"].every((id) => document.getElementById(id).getAttribute("aria-busy") === "false"),
        undefined, { timeout: 30000 });
      sizes.push(await page.evaluate(() => HEAPU8.length));
    }
    // The module's own start-up memory and the guides besides the one image-sized buffer.
    for (const size of sizes) assert.ok(size <= 64 * kMiB + 32 * kMiB, `WebAssembly memory of ${sizes.map((s) => s / kMiB).join(", ")} MiB`);
    assert.equal(sizes[2], sizes[0], "the memory grew from run to run");
  } finally {
    await page.close();
  }
});

// Runs in the page: the reads of files held back until window.__releaseReads().
function holdReads() {
  const read = Blob.prototype.arrayBuffer;
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  window.__releaseReads = () => {
    Blob.prototype.arrayBuffer = read;
    release();
  };
  Blob.prototype.arrayBuffer = function () { return released.then(() => read.call(this)); };
}

test("the chosen file's facts take their room at once: the button does not move while the file is read", async () => {
  const page = await openPage();
  try {
    // Had the facts appeared only once the file was read, a click on its way to the button
    // would land where the button was.
    const button = () => page.evaluate(() => Math.round(document.getElementById("run").getBoundingClientRect().top));
    const empty = await button();
    await page.evaluate(holdReads);
    await page.setInputFiles("#rom", sparseFile("moving.nes", 64 * kMiB));
    assert.equal(await page.evaluate(() => document.getElementById("image-facts").hidden), false, "no facts before the file is read");
    const chosen = await button();
    assert.ok(chosen > empty, `the button at ${chosen} px with the facts, at ${empty} px without`);
    await page.evaluate(() => window.__releaseReads());
    await page.waitForFunction(() => document.getElementById("image-facts").getAttribute("aria-busy") === "false");
    assert.equal(await button(), chosen, "the button moved once the file's facts were known");
  } finally {
    await page.close();
  }
});

// Runs in the page: the messages of its ports held back until window.__release(), and the reads
// of files counted as they end (window.__reads).
function holdTurns() {
  const post = MessagePort.prototype.postMessage, read = Blob.prototype.arrayBuffer;
  const held = [];
  MessagePort.prototype.postMessage = function (...args) { held.push(() => post.apply(this, args)); };
  window.__release = () => {
    MessagePort.prototype.postMessage = post;
    for (const send of held.splice(0)) send();
  };
  window.__reads = 0;
  Blob.prototype.arrayBuffer = function () { return read.call(this).then((bytes) => { ++window.__reads; return bytes; }); };
}

test("a run clicked while the chosen file's checksums hold a copy in the tool's memory waits for it to go", async () => {
  const page = await openPage();
  try {
    const image = sparseFile("held.nes", 64 * kMiB);
    // The checksums' steps wait for the page's next turn, a message it posts itself: held back,
    // the chosen file's copy stays in the tool's memory until the test lets it go.
    await page.evaluate(holdTurns);
    await page.setInputFiles("#rom", image);
    // Read, the file is copied into the tool's memory in the same turn.
    await page.waitForFunction(() => window.__reads === 1);
    await page.fill("#seed", "1");
    await page.click("#run");
    // The run has read the file and painted its busy state, and would have made its files by now.
    await page.waitForFunction(() => window.__reads === 2);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 300))));
    assert.equal((await status(page)).state, "busy", "the run took the tool's memory while the checksums' copy was in it");
    await page.evaluate(() => window.__release());
    assert.equal((await waitForStatus(page)).state, "done");
    await page.waitForFunction(() => ["image-facts", "copy-facts"].every((id) => document.getElementById(id).getAttribute("aria-busy") === "false"));
    const size = await page.evaluate(() => HEAPU8.length);
    assert.ok(size <= 64 * kMiB + 32 * kMiB, `WebAssembly memory of ${size / kMiB} MiB`);
  } finally {
    await page.close();
  }
});

test("the page's entry includes nothing of the command line's", () => {
  const entry = fs.readFileSync(path.join(__dirname, "..", "..", "src", "web", "web_entry.cc"), "utf8");
  assert.deepEqual(entry.match(/#include "driver\/[^"]*"/g) ?? [], []);
});
