// The browser the page's tests drive, one of three engines behind one small interface: a subset
// of Playwright's Page, plus downloads as bytes, font size, forced colours and axe-core.
//
//   const engines = require("./engines");
//   engines.name              "chromium" | "firefox" | "webkit", from PELLUCOR_ENGINE (default chromium)
//   await engines.launch()    once per test file; await engines.shutdown() at its end
//   const p = await engines.openPage({ url, viewport, colorScheme, clock, platform })
//
// Every page opened is fresh (no storage or state from an earlier one where the engine allows)
// and already at `url`. `clock` fixes Date.now() (and new Date()) to that Date; `platform` is
// what navigator.platform says. The page's methods:
//   goto(url) setViewportSize({width, height}) setInputFiles(selector, pathOrPaths)
//   click(selector) fill(selector, text) focus(selector) keyboard.press(key) keyboard.type(text)
//   evaluate(fn, arg) waitForFunction(fn, arg, {timeout}) waitForSelector(selector, {state})
//   screenshot({path, fullPage}) download(selector) -> {name, bytes}   (clicks the link)
//   requests() -> URLs asked for (blob: and data: may be missing) errors() -> page errors
//   supports(feature) for "forcedColors", "fontSize", "axe", "clock", "platform"
//   emulateMedia({colorScheme, forcedColors}) setDefaultFontSize(px) axe({runOnly}) close()
// Key names are Playwright's ("Enter", "Shift+Tab", "Space", "ArrowDown"). A method whose
// feature the engine lacks throws; tests ask supports() first.
//
// Environment: PELLUCOR_ENGINE; CHROMIUM, FIREFOX, WEBKIT_DRIVER may name the browser (or
// WebKit's driver) where it is not where Debian puts it.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const name = process.env.PELLUCOR_ENGINE || "chromium";
const asRoot = process.getuid?.() === 0;
const kDefaultViewport = { width: 1280, height: 800 };

// The first of `candidates`, or of the `names` found on PATH, that exists.
function findProgram(variable, candidates, names) {
  if (process.env[variable]) return process.env[variable];
  const all = [...candidates];
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const file of names) all.push(path.join(dir, file));
  }
  const found = all.find((file) => fs.existsSync(file));
  if (!found) throw new Error(`no ${names[0]} found: set ${variable} to its path`);
  return found;
}

function axeSource() {
  return fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
}

// Runs in the page: axe-core over the whole document, its violations as plain data.
async function runAxe(options) {
  const result = await window.axe.run(document, options);
  return JSON.parse(JSON.stringify(result.violations));
}

const chromium = {
  browser: null,

  async launch() {
    const { chromium: launcher } = require("playwright-core");
    this.browser = await launcher.launch({
      // Debian's /usr/bin/chromium is a wrapper script; the browser itself lies here.
      executablePath: findProgram("CHROMIUM", ["/usr/lib/chromium/chromium"], ["chromium", "chromium-browser", "google-chrome"]),
      args: [
        // Chromium's sandbox refuses to start as root.
        ...(asRoot ? ["--no-sandbox"] : []),
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run",
      ],
    });
  },

  async shutdown() {
    await this.browser?.close();
    this.browser = null;
  },

  async openPage({ url, viewport = kDefaultViewport, colorScheme = "light", clock, platform } = {}) {
    // A context of its own: fresh state, and Chromium limits the downloads of one page.
    const context = await this.browser.newContext({ acceptDownloads: true, viewport, colorScheme });
    const page = await context.newPage();
    const requests = [];
    const errors = [];
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    if (clock) await page.clock.setFixedTime(clock);
    if (platform) {
      await page.addInitScript((value) => Object.defineProperty(Navigator.prototype, "platform", { get: () => value }), platform);
    }
    let cdp = null;
    const p = {
      goto: (to) => page.goto(to).then(() => undefined),
      setViewportSize: (size) => page.setViewportSize(size),
      setInputFiles: (selector, files) => page.setInputFiles(selector, files),
      click: (selector) => page.click(selector),
      fill: (selector, text) => page.fill(selector, text),
      focus: (selector) => page.focus(selector),
      keyboard: {
        press: (key) => page.keyboard.press(key),
        type: (text) => page.keyboard.type(text),
      },
      evaluate: (fn, arg) => page.evaluate(fn, arg),
      waitForFunction: (fn, arg, options) => page.waitForFunction(fn, arg, options).then(() => undefined),
      waitForSelector: (selector, options) => page.waitForSelector(selector, options).then(() => undefined),
      screenshot: (options) => page.screenshot(options),
      async download(selector) {
        const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
        return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
      },
      requests: () => [...requests],
      errors: () => [...errors],
      supports: (feature) => ["forcedColors", "fontSize", "axe", "clock", "platform"].includes(feature),
      emulateMedia: (media) => page.emulateMedia(media),
      async setDefaultFontSize(px) {
        cdp ??= await context.newCDPSession(page);
        await cdp.send("Page.setFontSizes", { fontSizes: { standard: px } });
      },
      async axe(options = {}) {
        await page.evaluate(axeSource());
        return page.evaluate(runAxe, options);
      },
      close: () => context.close(),
    };
    await p.goto(url);
    return p;
  },
};

const implementations = { chromium };
const engine = implementations[name];
if (!engine) throw new Error(`PELLUCOR_ENGINE=${name}: not one of ${Object.keys(implementations).join(", ")}`);

module.exports = {
  name,
  launch: () => engine.launch(),
  shutdown: () => engine.shutdown(),
  openPage: (options) => engine.openPage(options),
};
