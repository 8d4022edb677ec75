// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The Chromium that every page benchmark drives: Debian's (or CHROMIUM), with nothing of its own
// on the network, and without its sandbox only when run as root, where it will not start with it.
"use strict";
const { chromium } = require("playwright-core");

function launchChromium(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/lib/chromium/chromium",
    args: [...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run", ...extraArgs],
  });
}

module.exports = { launchChromium };
