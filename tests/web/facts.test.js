// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the page tells of an image and of its patched copy (tests/web/engines.js,
// PELLUCOR_ENGINE): the checksums players compare, against published test vectors and against
// checksums worked out here; the iNES header as read, or that there is none; and the warning for
// data that names nothing, with the counts the tool itself prints.
//
// Set by CTest (src/web/web_tests.cmake): PELLUCOR_ENGINE, PELLUCOR_PAGE, PELLUCOR_TOOL,
// PELLUCOR_MAKE_IMAGE, NODE_PATH and PELLUCOR_SCREENSHOTS, as for page.test.js.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const { pathToFileURL } = require("node:url");
const engines = require("./engines");
const support = require("./support");

const pageUrl = pathToFileURL(process.env.PELLUCOR_PAGE).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-facts-"));
const kMiB = 1024 * 1024;
let sample;

before(async () => {
  sample = support.sampleImage(scratch).bytes;
  await engines.launch();
});

after(async () => {
  await engines.shutdown();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// CRC-32 bit by bit, as its definition reads, apart from the tool's table-driven one.
function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xEDB88320 : crc >>> 1;
  }
  return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, "0");
}

function sha1(bytes) {
  return crypto.createHash("sha1").update(bytes).digest("hex");
}

// What the page should show of `bytes`: both checksums of the whole and of all after byte 16.
function expectedSums(bytes) {
  const rest = bytes.subarray(Math.min(16, bytes.length));
  return { crc32: crc32(bytes), sha1: sha1(bytes), restCrc32: crc32(rest), restSha1: sha1(rest) };
}

// Bytes of a fixed pseudo-random run.
function randomBytes(length, seed) {
  let state = seed;
  return Buffer.from(Array.from({ length }, () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return (state >> 16) & 0xff;
  }));
}

// The sample image with header bytes from 4 on set to `bytes`.
function withHeader(bytes) {
  const image = Buffer.from(sample);
  Buffer.from(bytes).copy(image, 4);
  return image;
}

function withSignature(bytes) {
  return Buffer.concat([Buffer.from("NES\x1a"), bytes.subarray(4)]);
}

function openPage() {
  return support.openReadyPage(engines, { url: pageUrl }, "attached");
}

// The facts the page shows in `selector` once it has worked them out, as { term: text }.
async function factsIn(page, selector) {
  await page.waitForFunction((s) => {
    const box = document.querySelector(s);
    return !box.hidden && box.getAttribute("aria-busy") === "false";
  }, selector, { timeout: 30000 });
  return page.evaluate((s) => Object.fromEntries([...document.querySelectorAll(`${s} dt`)]
    .map((term) => [term.textContent, term.nextElementSibling.textContent])), selector);
}

function sumsShown(facts) {
  return {
    crc32: facts.CRC32,
    sha1: facts["SHA-1"],
    restCrc32: facts["CRC32 without the first 16 bytes"],
    restSha1: facts["SHA-1 without the first 16 bytes"],
  };
}

async function choose(page, name, bytes) {
  await page.setInputFiles("#rom", support.writeFile(scratch, name, bytes));
  return factsIn(page, "#image-facts");
}

async function makeFiles(page, seed) {
  await page.fill("#seed", seed);
  await page.click("#run");
  // A state, and not that of a run at work.
  await page.waitForFunction(() => !["busy", undefined].includes(document.getElementById("status").dataset.state), undefined, { timeout: 30000 });
  return page.evaluate(() => ({ state: document.getElementById("status").dataset.state, text: document.getElementById("status").textContent }));
}

// ---- Checksums ------------------------------------------------------------------------------

const kPrefix = Buffer.from("NES\x1a\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00");
const kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// Published CRC-32 check values and SHA-1 vectors (FIPS 180 and RFC 3174 examples), for the
// whole file and, after 16 bytes of header, for the file without them.
const vectors = [
  { name: "empty.bin", bytes: Buffer.alloc(0), whole: { crc32: "00000000", sha1: kEmptySha1 } },
  { name: "check.bin", bytes: Buffer.from("123456789"), whole: { crc32: "cbf43926", sha1: "f7c3bc1d808e04732adf679965ccc34ca7ae3441" },
    rest: { crc32: "00000000", sha1: kEmptySha1 } },
  { name: "abc.bin", bytes: Buffer.from("abc"), whole: { crc32: "352441c2", sha1: "a9993e364706816aba3e25717850c26c9cd0d89d" } },
  { name: "headed-abc.nes", bytes: Buffer.concat([kPrefix, Buffer.from("abc")]),
    rest: { crc32: "352441c2", sha1: "a9993e364706816aba3e25717850c26c9cd0d89d" } },
  { name: "headed-fox.nes", bytes: Buffer.concat([kPrefix, Buffer.from("The quick brown fox jumps over the lazy dog")]),
    rest: { crc32: "414fa339", sha1: "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" } },
  { name: "headed-448.nes", bytes: Buffer.concat([kPrefix, Buffer.from("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")]),
    rest: { sha1: "84983e441c3bd26ebaae4aa1f95129e5e54670f1" } },
  { name: "million-a.bin", bytes: Buffer.alloc(1000000, "a"), whole: { sha1: "34aa973cd4c4daa4f61eeb2bdbad27316534016f" } },
];

test("the checksums of a chosen file are the published ones", async () => {
  const page = await openPage();
  try {
    for (const v of vectors) {
      const expected = expectedSums(v.bytes);
      // The vectors hold the checksums worked out here to the published values too.
      for (const [part, sums] of [["whole", v.whole], ["rest", v.rest]]) {
        for (const [kind, value] of Object.entries(sums || {})) {
          assert.equal(expected[part === "whole" ? kind : `rest${kind === "crc32" ? "Crc32" : "Sha1"}`], value, `${v.name} ${part} ${kind}`);
        }
      }
      assert.deepEqual(sumsShown(await choose(page, v.name, v.bytes)), expected, v.name);
    }
    assert.deepEqual(page.errors(), []);
  } finally {
    await page.close();
  }
});

test("a file hashed in many steps has the checksums of its bytes, and the last file chosen wins", async () => {
  const page = await openPage();
  try {
    // Longer than several of the page's steps, and not a whole number of them.
    const large = randomBytes(9 * kMiB + 12345, 99);
    assert.deepEqual(sumsShown(await choose(page, "large.bin", large)), expectedSums(large));
    // A file chosen while another is hashed: the facts are the new file's alone.
    const first = Buffer.concat([large, Buffer.alloc(20 * kMiB, 7)]);
    const second = randomBytes(5000, 3);
    await page.setInputFiles("#rom", support.writeFile(scratch, "first.bin", first));
    const facts = await choose(page, "second.bin", second);
    assert.deepEqual(sumsShown(facts), expectedSums(second));
    assert.equal(facts.Size, "5,000 bytes");
    assert.match(await page.evaluate(() => document.querySelector("#image-facts .title").textContent), /second\.bin/);
    assert.deepEqual(page.errors(), []);
  } finally {
    await page.close();
  }
});

test("the largest image the page takes is hashed without holding the page up", async () => {
  const page = await openPage();
  try {
    const large = Buffer.alloc(64 * kMiB);
    sample.copy(large);
    large.fill(0xA5, 40 * kMiB, 40 * kMiB + 4096);
    const file = support.writeFile(scratch, "largest.nes", large);
    // The longest gap between the turns of a task that asks for its next turn at once, from the
    // moment the page is handed the file (the test's own transfer into the browser is not the
    // page's doing) until the checksums are shown.
    await page.evaluate(() => {
      const ticks = new MessageChannel();
      window.longestStall = 0;
      let last = performance.now();
      ticks.port1.onmessage = () => {
        const now = performance.now();
        window.longestStall = Math.max(window.longestStall, now - last);
        last = now;
        if (!window.stopTicks) ticks.port2.postMessage(0);
      };
      window.addEventListener("change", () => {
        window.changedAt = performance.now();
        window.longestStall = 0;
        last = window.changedAt;
      }, { capture: true });
      ticks.port2.postMessage(0);
    });
    await page.setInputFiles("#rom", file);
    const facts = await factsIn(page, "#image-facts");
    const [stall, took] = await page.evaluate(() => {
      window.stopTicks = true;
      return [window.longestStall, performance.now() - window.changedAt];
    });
    assert.deepEqual(sumsShown(facts), expectedSums(large));
    // Hashed in one piece on the page's own thread, 64 MiB take Chromium some 600 ms, most of the
    // whole wait. A slow or busy machine stretches every step alike, so the bound grows with the
    // wait: the page must never stand still for half of it (nor for 250 ms on a fast machine).
    assert.ok(stall < Math.max(250, took / 2),
              `the page stood still for ${stall} ms of the ${took} ms it took`);
    assert.deepEqual(page.errors(), []);
  } finally {
    await page.close();
  }
});

// ---- The header -----------------------------------------------------------------------------

const headers = [
  { name: "ines.nes", image: () => withHeader([4, 2, 0x13, 0x00, 0, 0]),
    text: "mapper 1, PRG ROM 64 KiB, CHR ROM 16 KiB, vertical mirroring, battery-backed RAM, no trainer, iNES header, not NES 2.0" },
  { name: "nes2.nes", image: () => withHeader([0x10, 0x20, 0x4C, 0x18, 0x01, 0x00]),
    text: "mapper 276, PRG ROM 256 KiB, CHR ROM 256 KiB, four-screen mirroring, no battery-backed RAM, a 512-byte trainer, NES 2.0 header" },
  { name: "sample.nes", image: () => sample,
    text: "mapper 1, PRG ROM 80 KiB, CHR ROM none (CHR RAM), horizontal mirroring, no battery-backed RAM, no trainer, iNES header, not NES 2.0" },
  { name: "random.bin", image: () => randomBytes(sample.length, 12345),
    text: "none: the file does not begin with the iNES signature, so there is no header to read" },
  { name: "short.nes", image: () => Buffer.from("NES\x1a\x01\x01"),
    text: "cut short: the file ends before the header's 16 bytes do, so there is no header to read" },
  // An old dumping tool's name in bytes 7 to 15: byte 7 ("D", 0x44) would make mapper 0x44.
  { name: "diskdude.nes", image: () => withHeader([2, 1, 0x41, ...Buffer.from("DiskDude!")]),
    text: "mapper 4, PRG ROM 32 KiB, CHR ROM 8 KiB, vertical mirroring, no battery-backed RAM, no trainer, iNES header with junk in bytes 7 to 15 (an old dumping tool's name, say), so the mapper is read from byte 6 alone" },
  // Sizes from 1 MiB up in MiB: 256 and 65 units of 16 KiB, 128 of 8 KiB.
  { name: "nes2-4mib.nes", image: () => withHeader([0x00, 0x00, 0x00, 0x08, 0x00, 0x01]),
    text: "mapper 0, PRG ROM 4 MiB, CHR ROM none (CHR RAM), horizontal mirroring, no battery-backed RAM, no trainer, NES 2.0 header" },
  { name: "ines-1mib.nes", image: () => withHeader([65, 128, 0x00, 0x00]),
    text: "mapper 0, PRG ROM 1 MiB and 16 KiB, CHR ROM 1 MiB, horizontal mirroring, no battery-backed RAM, no trainer, iNES header, not NES 2.0" },
];

for (const h of headers) {
  test(`the header as the tool reads it, before and after a run, and the copy's checksums: ${h.name}`, async () => {
    const page = await openPage();
    try {
      const image = h.image();
      const chosen = await choose(page, h.name, image);
      assert.equal(chosen["iNES header"], h.text);
      assert.deepEqual(sumsShown(chosen), expectedSums(image));
      assert.equal(chosen.Size, `${image.length.toLocaleString("en-US")} ${image.length === 1 ? "byte" : "bytes"}`);
      assert.equal((await makeFiles(page, "31")).state, "done");
      assert.deepEqual(await factsIn(page, "#image-facts"), chosen);
      // The copy's and the patches' checksums beside their links, for the files as downloaded
      // and as the tool and the core make them.
      const shownBeside = (id) => page.evaluate(async (which) => {
        const box = document.getElementById(which);
        await new Promise((resolve) => {
          const check = () => (box.getAttribute("aria-busy") === "false" ? resolve() : setTimeout(check, 10));
          check();
        });
        return { text: box.textContent, hidden: box.hidden, beside: box.previousElementSibling.id };
      }, id);
      const file = support.writeFile(scratch, h.name, image);
      const made = { ...support.toolFiles(scratch, file, "31"), ...support.toolPatches(scratch, file) };
      for (const [facts, link, name] of [["copy-facts", "patched-rom", "Kestrova_31.nes"],
        ["bps-facts", "patch-bps", h.name.replace(/\.[^.]*$/, "") + ".bps"],
        ["ips-facts", "patch-ips", h.name.replace(/\.[^.]*$/, "") + ".ips"]]) {
        const shown = await shownBeside(facts);
        const got = await page.download(`#${link}`);
        assert.equal(got.name, name);
        assert.ok(got.bytes.equals(made[name]), `${name} differs from the one made outside the page`);
        assert.deepEqual(shown, { text: `CRC32 ${crc32(got.bytes)}, SHA-1 ${sha1(got.bytes)}`, hidden: false, beside: link });
      }
      assert.deepEqual(page.errors(), []);
    } finally {
      await page.close();
    }
  });
}

// ---- Data that names nothing ----------------------------------------------------------------

// The counts in the tool's own warning for `file`, or null when it gives none.
function toolCounts(file) {
  const run = spawnSync(process.env.PELLUCOR_TOOL, [file, "5"], { cwd: fs.mkdtempSync(path.join(scratch, "tool-")), stdio: ["ignore", "pipe", "pipe"] });
  assert.equal(run.status, 0);
  const found = /does not look like the game's data: (\d+) of the 62 treasure codes and (\d+) of the 100 zone codes/.exec(run.stdout.toString());
  return found && { treasure: Number(found[1]), zone: Number(found[2]) };
}

const namesNothing = [
  // Another program's image: the game's length and header, other bytes.
  { name: "other.nes", image: () => withSignature(Buffer.concat([sample.subarray(0, 16), randomBytes(sample.length - 16, 777)])), warns: true },
  // A short text file: all three warnings.
  { name: "notes.txt", image: () => Buffer.from("notes ".repeat(5000)), warns: true, also: [/does not begin the way a NES game image/, /holds only 30,000 bytes/] },
  // An empty file: the counts of its zeros, in the one sentence the page has for it.
  { name: "empty.nes", image: () => Buffer.alloc(0), warns: true, counts: (c) => `guide to your image shows only zeros \\(${62 - c.treasure} of the 62 treasure codes and ${100 - c.zone} of the 100 zone codes that the guides read name a map, item or enemy of the game\\)` },
  { name: "game.nes", image: () => sample, warns: false },
];

for (const c of namesNothing) {
  test(`the warning for data that names nothing gives the tool's two counts: ${c.name}`, async () => {
    const page = await openPage();
    try {
      const file = support.writeFile(scratch, c.name, c.image());
      const counts = toolCounts(file);
      assert.equal(counts !== null, c.warns, "the tool's warning");
      await page.setInputFiles("#rom", file);
      assert.equal((await makeFiles(page, "5")).state, "done");
      const warning = await page.evaluate(() => {
        const box = document.getElementById("warning");
        return { hidden: box.hidden, role: box.getAttribute("role"), text: box.textContent };
      });
      assert.equal(warning.role, "alert");
      if (!c.warns) {
        assert.ok(warning.hidden, warning.text);
        return;
      }
      assert.ok(!warning.hidden);
      // The counts of the codes that do name something: the tool's count of those that do not,
      // from their totals.
      const says = c.counts ? c.counts(counts)
        : `does not look like the game's: ${62 - counts.treasure} of the 62 treasure codes and ${100 - counts.zone} of the 100 zone codes that the guides read name a map, item or enemy of the game, so the guides may be wrong`;
      assert.match(warning.text, new RegExp(says));
      assert.doesNotMatch(warning.text, /\bname no\b/);
      for (const also of c.also || []) assert.match(warning.text, also);
      if (!c.counts) assert.match(warning.text, /Compare the file's checksums above with a dump list/);
      assert.deepEqual(page.errors(), []);
    } finally {
      await page.close();
    }
  });
}
