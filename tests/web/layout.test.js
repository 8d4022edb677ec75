// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page's layout for any file name and on paper (tests/web/engines.js, PELLUCOR_ENGINE): names
// with no place to break push nothing sideways on a phone, at the phone's text size and at twice
// it; checksums wrap with every digit in view; the file's facts stay inside the form at any
// width; the links share a row evenly; and the printed page keeps the facts, the files' names and
// sizes and the guide in view, black on white, with each table's column names on every page and
// no controls. In Chromium and Firefox the page is printed to a PDF too, read back with pdftotext.
//
// Set by CTest (src/web/web_tests.cmake): PELLUCOR_ENGINE, PELLUCOR_PAGE, PELLUCOR_TOOL,
// PELLUCOR_MAKE_IMAGE, NODE_PATH and PELLUCOR_SCREENSHOTS, as for page.test.js.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const engines = require("./engines");
const support = require("./support");

const pageUrl = pathToFileURL(process.env.PELLUCOR_PAGE).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-layout-"));
const kPhone = { width: 320, height: 568 };
const kDesktop = { width: 1280, height: 800 };

// Names a dump list or a backup tool gives, without a space or a hyphen to break at: one of 44
// characters, and 120 characters of words joined by underscores.
const kNames = {
  dumpList: "My_Cartridge_Backup_(USA)_(Rev_A)_[!]_v1.nes",
  underscored: `${"Backup_of_my_own_cartridge_".repeat(5).slice(0, 116)}.nes`,
};
const images = {};

before(async () => {
  assert.equal(kNames.underscored.length, 120);
  const { bytes } = support.sampleImage(scratch);
  images.sample = bytes;
  for (const [key, name] of Object.entries(kNames)) {
    images[key] = support.writeFile(scratch, name, bytes);
    // Not a game, for the warning.
    images[`${key}Text`] = support.writeFile(scratch, name.replace(/\.nes$/, ".txt"), "not a game");
  }
  await engines.launch();
});

after(async () => {
  await engines.shutdown();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage(options = {}) {
  const page = await engines.openPage({ url: pageUrl, ...options });
  await page.waitForSelector("#run:not([disabled])", { state: "attached" });
  return page;
}

// A page on a 320 px phone with the browser's text at `fontSize` px, or null where the engine
// cannot set it.
async function phonePage(fontSize) {
  const page = await openPage({ viewport: kPhone });
  if (fontSize !== 16) {
    if (!page.supports("fontSize")) {
      await page.close();
      return null;
    }
    await page.setDefaultFontSize(fontSize);
    await page.waitForSelector("#run:not([disabled])", { state: "attached" });
  }
  assert.equal(await page.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize)), fontSize);
  return page;
}

function screenshotPath(name) {
  const dir = process.env.PELLUCOR_SCREENSHOTS;
  if (!dir) return null;
  const shots = path.join(dir, engines.name);
  fs.mkdirSync(shots, { recursive: true });
  return path.join(shots, `layout-${name}`);
}

// Waits until the file's facts, and after a run the copy's, are worked out.
function factsShown(page, ids) {
  return page.waitForFunction((list) => list.every((id) => document.getElementById(id).getAttribute("aria-busy") === "false"),
    ids, { timeout: 30000 });
}

async function choose(page, image) {
  await page.setInputFiles("#rom", image);
  await factsShown(page, ["image-facts"]);
}

async function makeFiles(page, seed) {
  await page.fill("#seed", seed);
  await page.click("#run");
  await page.waitForFunction(() => !["busy", undefined].includes(document.getElementById("status").dataset.state), undefined, { timeout: 30000 });
  const state = await page.evaluate(() => document.getElementById("status").dataset.state);
  assert.equal(state, "done");
  // Each file's checksums are worked out after its link is shown, the patches' last.
  await factsShown(page, ["image-facts", "copy-facts", "bps-facts", "ips-facts"]);
}

// Runs in the page, after the next frame's layout: what leaves the screen sideways. The page
// itself must not be wider than the screen; the texts that carry a name or a checksum, and every
// line of each checksum, must lie within it (a table may scroll in its own box, which the player
// test looks after).
async function sidewaysFaults() {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const faults = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width) faults.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  const texts = ["#status", "#name-preview", "#image-facts", "#image-facts .title", "#image-facts dd", "#warning", "#warning p", ".downloads a", "#copy-facts", ".digest", "#changes li"];
  for (const selector of texts) {
    for (const node of document.querySelectorAll(selector)) {
      for (const box of node.getClientRects()) {
        if (box.left < -0.5 || box.right > width + 0.5) {
          faults.push(`${selector} “${node.textContent.slice(0, 40)}” spans ${Math.round(box.left)} to ${Math.round(box.right)} px`);
          break;
        }
      }
      if (node.scrollWidth > node.clientWidth + 1 && getComputedStyle(node).display !== "inline") {
        faults.push(`${selector} “${node.textContent.slice(0, 40)}” overflows its own box`);
      }
    }
  }
  return faults;
}

// Runs in the page: the facts' boxes that stick out of the form.
function factsOutsideForm() {
  const form = document.getElementById("form").getBoundingClientRect();
  const out = [];
  for (const node of [document.getElementById("image-facts"), ...document.querySelectorAll("#image-facts *")]) {
    for (const box of node.getClientRects()) {
      if (box.left < form.left - 0.5 || box.right > form.right + 0.5) {
        out.push(`${node.tagName.toLowerCase()}${node.className ? `.${node.className}` : ""} “${node.textContent.slice(0, 30)}” at ${Math.round(box.left)}–${Math.round(box.right)} in a form at ${Math.round(form.left)}–${Math.round(form.right)}`);
        break;
      }
    }
  }
  return out;
}

// ---- Names with no place to break -----------------------------------------------------------

test("on a 320 px phone, at 100% and 200% text, no name pushes anything sideways: chosen, after a run, with a warning", async (t) => {
  for (const fontSize of [16, 32]) {
    for (const key of Object.keys(kNames)) {
      const page = await phonePage(fontSize);
      if (!page) { t.diagnostic(`${engines.name}: the font size cannot be set`); continue; }
      try {
        const where = (what) => `${key}, ${fontSize} px, ${what}`;
        await choose(page, images[key]);
        assert.deepEqual(await page.evaluate(sidewaysFaults), [], where("chosen"));
        assert.deepEqual(await page.evaluate(factsOutsideForm), [], where("chosen"));
        const shot = async (name) => {
          const file = screenshotPath(`phone-${fontSize}px-${key}-${name}.png`);
          if (file) await page.screenshot({ path: file, fullPage: true });
        };
        await shot("chosen");
        await makeFiles(page, "7");
        assert.deepEqual(await page.evaluate(sidewaysFaults), [], where("after a run"));
        await shot("done");
        // A seed typed after the run, whose long name says what the files are not.
        await page.fill("#seed", "9".repeat(60));
        assert.deepEqual(await page.evaluate(sidewaysFaults), [], where("a long seed typed"));
        await page.setInputFiles("#rom", images[`${key}Text`]);
        await factsShown(page, ["image-facts"]);
        await makeFiles(page, "7");
        assert.equal(await page.evaluate(() => document.getElementById("warning").hidden), false);
        assert.deepEqual(await page.evaluate(sidewaysFaults), [], where("with a warning"));
        await shot("warning");
      } finally {
        await page.close();
      }
    }
  }
});

// Runs in the page: each checksum shown, as its text and as the text of the lines it takes.
function checksumLines() {
  return [...document.querySelectorAll(".digest")].map((node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    const width = document.documentElement.clientWidth;
    const lines = [...range.getClientRects()].filter((box) => box.width > 0);
    return { text: node.textContent, lines: lines.length, inside: lines.every((box) => box.left >= -0.5 && box.right <= width + 0.5) };
  });
}

test("on a 320 px phone every checksum wraps within the screen, every digit in view", async (t) => {
  for (const fontSize of [16, 32]) {
    const page = await phonePage(fontSize);
    if (!page) { t.diagnostic(`${engines.name}: the font size cannot be set`); continue; }
    try {
      await choose(page, images.dumpList);
      await makeFiles(page, "7");
      const sums = await page.evaluate(checksumLines);
      const sha1 = crypto.createHash("sha1").update(images.sample).digest("hex");
      // The file's four, then the copy's two and each patch's two.
      assert.equal(sums.length, 10);
      assert.equal(sums[1].text, sha1);
      for (const sum of sums) {
        assert.match(sum.text, /^[0-9a-f]{8}$|^[0-9a-f]{40}$/);
        assert.ok(sum.inside, `${fontSize} px: ${sum.text} leaves the screen`);
      }
      // At twice the text a SHA-1 is wider than the phone, so it takes more than one line.
      if (fontSize === 32) assert.ok(sums.filter((sum) => sum.text.length === 40).every((sum) => sum.lines > 1), JSON.stringify(sums));
    } finally {
      await page.close();
    }
  }
});

test("the file's facts stay inside the form at any width, with any name", async () => {
  const page = await openPage({ viewport: kDesktop });
  try {
    for (const key of Object.keys(kNames)) {
      await choose(page, images[key]);
      for (const width of [320, 480, 800, 1024, 1280, 1920]) {
        await page.setViewportSize({ width, height: 800 });
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        assert.deepEqual(await page.evaluate(factsOutsideForm), [], `${key} at ${width} px`);
      }
      await page.setViewportSize(kDesktop);
    }
    const file = screenshotPath("desktop-facts.png");
    if (file) await page.screenshot({ path: file });
  } finally {
    await page.close();
  }
});

// Runs in the page: the boxes of the download links in list `list`, the files' (0) or the soft
// patches' (1).
function linkBoxes(list) {
  return [...document.querySelectorAll(".downloads")[list].querySelectorAll("a")].map((link) => {
    const box = link.getBoundingClientRect();
    return { top: Math.round(box.top), left: Math.round(box.left), width: Math.round(box.width) };
  });
}

test("the three links and the two patches' sit evenly: side by side and as wide as one another on a desktop, one under another on a phone", async () => {
  const page = await openPage({ viewport: kDesktop });
  try {
    await choose(page, images.underscored);
    await makeFiles(page, "7");
    for (const [list, count] of [[0, 3], [1, 2]]) {
      const wide = await page.evaluate(linkBoxes, list);
      assert.equal(wide.length, count);
      assert.ok(wide.every((box) => box.top === wide[0].top), `not in one row: ${JSON.stringify(wide)}`);
      assert.ok(wide.every((box) => Math.abs(box.width - wide[0].width) <= 1), `not of one width: ${JSON.stringify(wide)}`);
      assert.ok(wide.every((box, i) => i === 0 || wide[i - 1].left < box.left));
    }
    const file = screenshotPath("desktop-links.png");
    if (file) await page.screenshot({ path: file });

    await page.setViewportSize(kPhone);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    for (const list of [0, 1]) {
      const narrow = await page.evaluate(linkBoxes, list);
      assert.ok(narrow.every((box) => box.left === narrow[0].left && Math.abs(box.width - narrow[0].width) <= 1), JSON.stringify(narrow));
      assert.ok(narrow.every((box, i) => i === 0 || narrow[i - 1].top < box.top));
    }
  } finally {
    await page.close();
  }
});

// ---- On paper -------------------------------------------------------------------------------

// The page as printed: Chromium's print media where the driver can ask for it, and elsewhere the
// page's own print rules put in force for the screen, which is what the print media does to it.
async function toPrint(page) {
  if (engines.name === "chromium") return page.emulateMedia({ media: "print" });
  return page.evaluate(() => {
    let found = 0;
    for (const sheet of document.styleSheets) {
      for (const rule of sheet.cssRules) {
        if (rule.media && rule.media.mediaText === "print") {
          rule.media.mediaText = "all";
          ++found;
        }
      }
    }
    if (found !== 1) throw new Error(`${found} print style sheets`);
  });
}

// Runs in the page: what the printed page shows and in what colours.
function printedPage() {
  const shown = (node) => node.getClientRects().length > 0 && getComputedStyle(node).visibility !== "hidden";
  const controls = [...document.querySelectorAll("input, button, select, textarea, fieldset")].filter(shown)
    .map((node) => node.id || node.textContent.trim() || node.tagName);
  const colours = new Set();
  for (const node of document.querySelectorAll("main, main *")) {
    if (!shown(node)) continue;
    const style = getComputedStyle(node);
    if (node.childNodes.length && [...node.childNodes].some((child) => child.nodeType === Node.TEXT_NODE && child.textContent.trim())) colours.add(`text ${style.color}`);
    if (!["rgba(0, 0, 0, 0)", "rgb(255, 255, 255)"].includes(style.backgroundColor)) colours.add(`background ${style.backgroundColor}`);
  }
  const page = getComputedStyle(document.body).backgroundColor;
  return {
    controls,
    colours: [...colours].sort(),
    page: [page, getComputedStyle(document.documentElement).backgroundColor],
    headers: [...document.querySelectorAll("#guide thead th")].map((cell) => getComputedStyle(cell, "::before").content),
    links: [...document.querySelectorAll(".downloads a")].filter(shown).map((link) => link.textContent.replace(/\s+/g, " ").trim()),
    facts: shown(document.getElementById("image-facts")) ? document.getElementById("image-facts").textContent : null,
    copyFacts: shown(document.getElementById("copy-facts")) ? document.getElementById("copy-facts").textContent : null,
    rows: [...document.querySelectorAll("#guide tbody tr")].filter(shown).length,
    guide: document.getElementById("filter-count").textContent,
  };
}

test("on paper: no controls, the guide in view black on white, the files by name and size, the facts and checksums", async () => {
  for (const colorScheme of ["light", "dark"]) {
    const page = await openPage({ colorScheme });
    try {
      await choose(page, images.dumpList);
      await makeFiles(page, "7");
      await page.click("#view-original");
      const columns = await page.evaluate(() => [...document.querySelectorAll("#guide thead th")].map((cell) => cell.dataset.name));
      const shownRows = await page.evaluate(() => document.querySelectorAll("#guide tbody tr:not([hidden])").length);
      const links = await page.evaluate(() => [...document.querySelectorAll(".downloads a")].map((link) => link.textContent.replace(/\s+/g, " ").trim()));
      await toPrint(page);
      const paper = await page.evaluate(printedPage);
      assert.deepEqual(paper.controls, [], colorScheme);
      assert.deepEqual(paper.colours, ["text rgb(0, 0, 0)"], colorScheme);
      assert.deepEqual(paper.page, ["rgb(255, 255, 255)", "rgb(255, 255, 255)"], colorScheme);
      // The name from the header cell's own text; Firefox gives the rule itself, not its value.
      assert.deepEqual(paper.headers, columns.map((name) => (engines.name === "firefox" ? "attr(data-name)" : `"${name}"`)));
      assert.equal(columns.length, 4 + 2 + 6 + 6);
      assert.deepEqual(paper.links, links);
      assert.match(paper.links[1], /^Patched copy Kestrova_7\.nes, 81,936 bytes$/);
      const sha1 = crypto.createHash("sha1").update(images.sample).digest("hex");
      assert.ok(paper.facts.includes(sha1) && paper.facts.includes(kNames.dumpList), paper.facts);
      assert.match(paper.copyFacts, /^CRC32 [0-9a-f]{8}, SHA-1 [0-9a-f]{40}$/);
      // The guide in view: the image's, as chosen, every row.
      assert.equal(paper.rows, shownRows);
      assert.match(paper.guide, /^The guide to your image/);
    } finally {
      await page.close();
    }
  }
});

// The text of each page of `pdf`, by pdftotext, in the layout of the page.
function pdfPages(pdf) {
  const file = path.join(scratch, "printed.pdf");
  fs.writeFileSync(file, pdf);
  return execFileSync("pdftotext", ["-layout", file, "-"], { encoding: "utf8" }).split("\f").filter((text) => text.trim());
}

test("printed to a PDF, each page of a table has its column names, and nothing of the controls is there", async (t) => {
  const page = await openPage();
  try {
    if (!page.supports("pdf")) return t.skip(`${engines.name}: the driver cannot print to a PDF`);
    await choose(page, images.dumpList);
    await makeFiles(page, "7");
    const tables = await page.evaluate(() => [...document.querySelectorAll("#guide table")].map((table) => ({
      columns: [...table.tHead.rows[0].cells].map((cell) => cell.dataset.name),
      rows: [...table.tBodies[0].rows].map((row) => [...row.cells].map((cell) => cell.childNodes[0].textContent.trim())),
    })));
    const sums = await page.evaluate(() => [...document.querySelectorAll(".digest")].map((node) => node.textContent));
    const links = await page.evaluate(() => [...document.querySelectorAll(".downloads a .detail")].map((node) => node.textContent.trim()));
    // A4, by its size: Puppeteer gives Firefox a named format's size in inches as centimetres.
    const pdf = await page.pdf({ width: "21cm", height: "29.7cm" });
    const file = screenshotPath("printed.pdf");
    if (file) fs.writeFileSync(file, pdf);
    const pages = pdfPages(pdf);
    assert.ok(pages.length >= 3, `${pages.length} pages`);
    const all = pages.join("\n");
    const words = (text) => new RegExp(text.split(/\s+/).map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("\\s+"));
    for (const sum of sums) assert.ok(all.replace(/\s+/g, "").includes(sum), `${sum} is not printed`);
    for (const link of links) assert.match(all, words(link));
    for (const gone of ["Make the files", "Seed (optional)", "Find in the tables", "Show the guide to", "Show Golem's row", "Scroll sideways", "↕", "Choose it, or drop it"]) {
      assert.ok(!all.includes(gone), `“${gone}” is printed`);
    }
    // Every page that holds a row of a table holds that table's column names as a line.
    const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    let checked = 0;
    pages.forEach((text, p) => {
      for (const table of tables) {
        const rowLines = table.rows.map((cells) => new RegExp(`^\\s*${cells.map(escape).join("\\s+")}(\\s|$)`, "m"));
        if (!rowLines.some((line) => line.test(text))) continue;
        ++checked;
        assert.match(text, new RegExp(`^\\s*${table.columns.map(escape).join("\\s+")}\\s*$`, "m"), `page ${p + 1} holds rows of the table of ${table.columns.join(", ")} without its column names:\n${text}`);
      }
    });
    // The four tables, and at least one of them over two pages.
    assert.ok(checked > tables.length, `${checked} pages of tables`);
  } finally {
    await page.close();
  }
});
