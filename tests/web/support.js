// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the page's browser tests share besides the browser: files in a test's scratch folder, the
// tool's own three files and the core's two soft patches to compare the page's downloads with,
// and the build's policy step for a changed copy of the page.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
// A copy of the page changed by a test runs its scripts only with their hashes in its policy,
// which the build's own step puts there.
const { withHashes } = require("../../src/web/page_policy");

// Writes `bytes` to `name` in `dir`; returns its path.
function writeFile(dir, name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// The files the tool (PELLUCOR_TOOL) writes for `image` and `seedText`, run in a new folder in
// `dir`: their bytes by name.
function toolFiles(dir, image, seedText) {
  const cwd = fs.mkdtempSync(path.join(dir, "tool-"));
  const run = spawnSync(process.env.PELLUCOR_TOOL, [image, seedText], { cwd, stdio: ["ignore", "pipe", "pipe"] });
  assert.equal(run.status, 0, run.stdout.toString());
  return Object.fromEntries(fs.readdirSync(cwd).map((name) => [name, fs.readFileSync(path.join(cwd, name))]));
}

// The soft patches that the core makes (PELLUCOR_WRITE_PATCHES) for `image`, named after it,
// written in a new folder in `dir`: their bytes by name.
function toolPatches(dir, image) {
  const cwd = fs.mkdtempSync(path.join(dir, "patches-"));
  const copy = path.join(cwd, path.basename(image));
  fs.copyFileSync(image, copy);
  execFileSync(process.env.PELLUCOR_WRITE_PATCHES, [copy]);
  fs.rmSync(copy);
  return Object.fromEntries(fs.readdirSync(cwd).map((file) => [file, fs.readFileSync(path.join(cwd, file))]));
}

// A synthetic image of the game's length, made by PELLUCOR_MAKE_IMAGE as "game.nes" in `dir`:
// its path and bytes.
function sampleImage(dir) {
  const file = path.join(dir, "game.nes");
  execFileSync(process.env.PELLUCOR_MAKE_IMAGE, [file]);
  return { file, bytes: fs.readFileSync(file) };
}

// A fresh page of `engines` (tests/web/engines.js) opened with `options`, once its button is
// ready to run, in `state` as waitForSelector takes it. A page that never gets ready is closed
// again, so that its browser does not hold a session that a later test needs.
async function openReadyPage(engines, options, state = "visible") {
  const page = await engines.openPage(options);
  try {
    await page.waitForSelector("#run:not([disabled])", { state });
  } catch (error) {
    await page.close().catch(() => {});
    throw error;
  }
  return page;
}

module.exports = { writeFile, toolFiles, toolPatches, sampleImage, withHashes, openReadyPage };
