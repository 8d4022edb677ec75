// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page as a player meets it (tests/web/engines.js, PELLUCOR_ENGINE): the warning for a file
// that is not the game, what the patch changed, both guides with search and sort, the seed's
// name as it is typed, results taken at the click and brought into view, links that say what
// they are, and a page that works for everyone (axe-core, contrast, forced colours, font size).
// Every run's downloads are compared with the tool's own files.
//
// Set by CTest (src/web/web_tests.cmake): PELLUCOR_ENGINE, PELLUCOR_PAGE, PELLUCOR_TOOL,
// PELLUCOR_MAKE_IMAGE, NODE_PATH and PELLUCOR_SCREENSHOTS, as for page.test.js.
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

async function openPage(options = {}) {
  const page = await engines.openPage({ url: pageUrl, ...options });
  await page.waitForSelector("#run:not([disabled])", { state: "attached" });
  return page;
}

async function status(page) {
  return page.evaluate(() => {
    const line = document.getElementById("status");
    // null, not undefined, for no state: some drivers pass no undefined back.
    return { state: line.dataset.state ?? null, text: line.textContent };
  });
}

async function waitForStatus(page) {
  await page.waitForFunction(() => document.getElementById("status").dataset.state !== undefined, undefined, { timeout: 30000 });
  return status(page);
}

// Chooses `image`, types `seed` and presses the button; the status once the run has ended.
async function run(page, image, seed) {
  await page.setInputFiles("#rom", image);
  await page.fill("#seed", seed);
  await page.click("#run");
  return waitForStatus(page);
}

// The page's three downloads against the tool's files for `image` and `seedText`.
async function assertDownloadsEqualTool(page, image, seedText) {
  const expected = toolFiles(image, seedText);
  const got = {};
  for (const id of ["original-guide", "patched-rom", "patched-guide"]) {
    const file = await page.download(`#${id}`);
    got[file.name] = file.bytes;
  }
  assert.deepEqual(Object.keys(got).sort(), Object.keys(expected).sort());
  for (const [name, bytes] of Object.entries(expected)) {
    assert.ok(got[name].equals(bytes), `${name} differs from the tool's (${got[name].length} and ${bytes.length} bytes)`);
  }
  return expected;
}

function visibleRowTexts(page, table) {
  return page.evaluate((t) => [...document.querySelectorAll(`#guide table${t == null ? "" : `:nth-of-type(${t + 1})`} tbody tr`)]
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

const checks = [
  { image: "full", warns: null },
  { image: "justEnough", warns: null },
  { image: "empty", warns: /empty/ },
  { image: "text", warns: /does not begin the way a NES game image.*holds only 32 bytes, fewer than the 62,915 bytes/ },
  { image: "random", warns: /does not begin the way a NES game image/, not: /fewer than/ },
  { image: "oneShort", warns: /holds only 62,914 bytes, fewer than the 62,915 bytes/, not: /does not begin/ },
];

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
        assert.match(warning.text, c.warns);
        assert.match(warning.text, new RegExp(`“${path.basename(images[c.image])}”`));
        assert.match(warning.text, /made all the same/);
        if (c.not) assert.doesNotMatch(warning.text, c.not);
      }
      await assertDownloadsEqualTool(page, images[c.image], "5");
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
    const before = statRow(original[3].find((line) => /^\s*Golem:/.test(line)));
    const after = statRow(patched[3].find((line) => /^\s*Golem:/.test(line)));
    const columns = ["HP", "STR", "DEF", "XP", "GP"];
    const expected = `Golem: ${columns.map((name, i) => `${name} ${before[i + 1]} → ${after[i + 1]}`).join(", ")}`;
    assert.deepEqual(after.slice(1), ["210", "110", "70", "255", "255"]);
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
    await assertDownloadsEqualTool(page, patched, "1");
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
    await page.fill("#filter", "");

    const captions = await page.evaluate(() => [...document.querySelectorAll("#guide table")].map((t) => t.caption?.firstChild.textContent.trim()));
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
        await page.click(`#guide table:nth-of-type(${s.table + 1}) thead th:nth-child(${s.column + 1}) button`);
        const values = (await visibleRowTexts(page, s.table)).map((row) => row[s.column]);
        const sign = direction === "ascending" ? 1 : -1;
        for (let i = 1; i < values.length; ++i) {
          const order = s.numeric ? Number(values[i]) - Number(values[i - 1]) : values[i].localeCompare(values[i - 1], "en", { sensitivity: "base" });
          assert.ok(order * sign >= 0, `${direction}: ${values[i - 1]} before ${values[i]}`);
        }
        const sortedHeaders = await page.evaluate((t) => [...document.querySelectorAll(`#guide table:nth-of-type(${t + 1}) th[aria-sort]`)]
          .map((th) => [th.cellIndex, th.getAttribute("aria-sort")]), s.table);
        assert.deepEqual(sortedHeaders, [[s.column, direction]]);
      }
    }
    assert.deepEqual(page.errors(), []);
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

test("after a run the focus is on the results, in view on a phone; after an error on the field", async () => {
  const page = await openPage({ viewport: kPhone });
  try {
    await page.click("#run");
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
    for (const id of ["#results h2", "#original-guide", "#patched-rom", "#patched-guide"]) assert.ok(await inView(page, id), `${id} is out of view`);
    if (screenshotPath("phone-done")) await page.screenshot({ path: screenshotPath("phone-done") });

    // Larger than the page takes: refused, the message in view.
    now = await run(page, sparseFile("huge.nes", 64 * kMiB + 1), "1");
    assert.equal(now.state, "error");
    assert.match(now.text, /64 MiB and 1 byte/);
    assert.ok(["rom", "status"].includes(await page.evaluate(() => document.activeElement.id)));
    assert.ok(await inView(page, "#status"));
  } finally {
    await page.close();
  }
});

test("each link says what the file is, its name and its size", async () => {
  const page = await openPage();
  try {
    assert.equal((await run(page, images.full, "123")).state, "done");
    const files = toolFiles(images.full, "123");
    const texts = await page.evaluate(() => ["original-guide", "patched-rom", "patched-guide"]
      .map((id) => document.getElementById(id).textContent.replace(/\s+/g, " ").trim()));
    const size = (name) => `${files[name].length.toLocaleString("en-US")} bytes`;
    assert.deepEqual(texts, [
      `Guide to your image original_guide.txt, ${size("original_guide.txt")}`,
      `Patched copy Kestrova_123.nes, ${size("Kestrova_123.nes")}`,
      `Guide to the patched copy Kestrova_123.nes.txt, ${size("Kestrova_123.nes.txt")}`,
    ]);
    assert.match(await page.evaluate(() => document.getElementById("results").textContent.replace(/\s+/g, " ")), /Downloads folder/);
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
        await page.fill("#seed", "x");
        await page.focus("#seed");
        await page.keyboard.press("End");
        await page.keyboard.press("Shift+Home");
        await page.keyboard.press("Backspace");
        assert.equal(await page.evaluate(() => document.getElementById("seed").value), "");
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

// The click and the change are made in one go in the page, so the change always comes before
// the run has read its file, whatever the file's size.
test("a seed typed right after the click does not rename the run's files", async () => {
  const page = await openPage();
  try {
    await page.setInputFiles("#rom", images.full);
    await page.fill("#seed", "123");
    await page.evaluate(() => {
      document.getElementById("run").click();
      const seed = document.getElementById("seed");
      seed.value = "999";
      seed.dispatchEvent(new Event("input", { bubbles: true }));
    });
    assert.equal((await waitForStatus(page)).state, "done");
    await assertDownloadsEqualTool(page, images.full, "123");
  } finally {
    await page.close();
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

test("sizes in messages are exact", async () => {
  const page = await openPage();
  try {
    for (const [size, words] of [[17, "17 bytes"], [1, "1 byte"], [1024, "1 KiB"], [1025, "1 KiB and 1 byte"],
      [81936, "80 KiB and 16 bytes"], [64 * kMiB + 1, "64 MiB and 1 byte"], [64 * kMiB + 1024 + 2, "64 MiB, 1 KiB and 2 bytes"]]) {
      await page.setInputFiles("#rom", sparseFile(`size-${size}.nes`, size));
      assert.match((await status(page)).text, new RegExp(`\\(${words}\\) chosen`), String(size));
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
    await page.click("#run");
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
  let normal;
  try {
    await states.done(plain);
    normal = await plain.evaluate(sizes);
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
    const file = screenshotPath("font-24-320");
    if (file) {
      await page.setViewportSize(kPhone);
      await page.screenshot({ path: file });
    }
  } finally {
    await page.close();
  }
});

test("without WebAssembly the page says the browser cannot run it; without script, <noscript> does", async () => {
  const html = fs.readFileSync(pagePath, "utf8");
  const noscript = html.match(/<noscript>(?:(?!<\/noscript>)[\s\S])*JavaScript[\s\S]*?<\/noscript>/);
  assert.ok(noscript, "no <noscript> message about JavaScript");

  const stripped = path.join(scratch, "no-wasm.html");
  fs.writeFileSync(stripped, html.replace("<head>", "<head><script>delete globalThis.WebAssembly;</script>"));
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

test("the page's entry includes nothing of the command line's", () => {
  const entry = fs.readFileSync(path.join(__dirname, "..", "..", "src", "web", "web_entry.cc"), "utf8");
  assert.deepEqual(entry.match(/#include "driver\/[^"]*"/g) ?? [], []);
});
