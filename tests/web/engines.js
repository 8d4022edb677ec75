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
const os = require("node:os");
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

// Runs in the page before its own script: Date.now() and new Date() give `ms`.
function fixClock(ms) {
  const RealDate = Date;
  globalThis.Date = class extends RealDate {
    constructor(...args) { super(...(args.length ? args : [ms])); }
    static now() { return ms; }
  };
}

// Runs in the page before its own script: navigator.platform says `value`.
function fixPlatform(value) {
  Object.defineProperty(Navigator.prototype, "platform", { get: () => value, configurable: true });
}

// Playwright's key names, "Shift+Tab" and the like, as the modifiers held and the key pressed.
function splitKey(key) {
  const parts = key === "+" ? ["+"] : key.split("+");
  return { modifiers: parts.slice(0, -1), key: parts[parts.length - 1] };
}

// The file a download puts into `dir`, once the browser has finished writing it: its name and
// bytes. The file is then removed, so that the next download of that name keeps it.
async function takeDownload(dir, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const names = fs.readdirSync(dir);
    // Firefox writes into NAME.part beside an empty NAME and renames it at the end.
    const done = names.filter((file) => !file.endsWith(".part") && !names.includes(`${file}.part`));
    if (done.length > 1) throw new Error(`more than one download at once: ${done.join(", ")}`);
    if (done.length === 1) {
      const file = path.join(dir, done[0]);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return { name: done[0], bytes };
    }
    if (Date.now() > deadline) throw new Error(`no download arrived in ${dir}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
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
      await page.addInitScript(fixPlatform, platform);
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


// Firefox through WebDriver BiDi. Colour scheme, forced colours and font size are preferences of
// the browser as a whole, set through its own script context (the pages share them: the last
// page to set one sets it for all); downloads go to a folder named in the preferences.
const firefox = {
  browser: null,
  chromeContext: null,
  downloads: null,

  async launch() {
    const puppeteer = require("puppeteer-core");
    this.downloads = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-firefox-downloads-"));
    this.browser = await puppeteer.launch({
      browser: "firefox",
      protocol: "webDriverBiDi",
      executablePath: findProgram("FIREFOX", [], ["firefox-esr", "firefox"]),
      headless: true,
      // Lets the test set preferences while the browser runs.
      args: ["--remote-allow-system-access"],
      extraPrefsFirefox: {
        "browser.download.dir": this.downloads,
        "browser.download.folderList": 2,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.download.start_downloads_in_tmp_dir": false,
      },
    });
    const tree = await this.browser.connection.send("browsingContext.getTree", { "moz:scope": "chrome", maxDepth: 0 });
    this.chromeContext = tree.result.contexts[0].context;
  },

  async shutdown() {
    await this.browser?.close();
    this.browser = null;
    if (this.downloads) fs.rmSync(this.downloads, { recursive: true, force: true });
  },

  // Sets (a number) or clears (null) each preference of `prefs`.
  async setPrefs(prefs) {
    const lines = Object.entries(prefs).map(([key, value]) => value === null
      ? `Services.prefs.clearUserPref(${JSON.stringify(key)});`
      : `Services.prefs.setIntPref(${JSON.stringify(key)}, ${Number(value)});`);
    const { result } = await this.browser.connection.send("script.evaluate", {
      expression: `${lines.join(" ")} true`, target: { context: this.chromeContext }, awaitPromise: false,
    });
    if (result.type !== "success") throw new Error(`preferences not set: ${JSON.stringify(result)}`);
  },

  async openPage({ url, viewport = kDefaultViewport, colorScheme = "light", clock, platform } = {}) {
    const engine = this;
    await this.setPrefs({ ...colorSchemePref(colorScheme), ...forcedColorsPref("none"), ...fontSizePrefs(null) });
    const context = await this.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    const requests = [];
    const errors = [];
    page.on("request", (request) => requests.push(request.url()));
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    if (clock) await page.evaluateOnNewDocument(fixClock, clock.getTime());
    if (platform) await page.evaluateOnNewDocument(fixPlatform, platform);
    const p = {
      goto: (to) => page.goto(to).then(() => undefined),
      setViewportSize: (size) => page.setViewport(size),
      async setInputFiles(selector, files) {
        const input = await page.waitForSelector(selector);
        await input.uploadFile(...[files].flat());
      },
      click: (selector) => page.click(selector),
      fill: (selector, text) => page.locator(selector).fill(text),
      focus: (selector) => page.focus(selector),
      keyboard: {
        async press(key) {
          const { modifiers, key: last } = splitKey(key);
          for (const modifier of modifiers) await page.keyboard.down(modifier);
          await page.keyboard.press(last);
          for (const modifier of modifiers.reverse()) await page.keyboard.up(modifier);
        },
        type: (text) => page.keyboard.type(text),
      },
      evaluate: (fn, arg) => page.evaluate(fn, arg),
      waitForFunction: (fn, arg, options = {}) => page.waitForFunction(fn, options, arg).then(() => undefined),
      waitForSelector: (selector, { state = "visible" } = {}) =>
        page.waitForSelector(selector, { visible: state === "visible", hidden: state === "hidden" }).then(() => undefined),
      screenshot: ({ path: file, fullPage = false } = {}) => page.screenshot({ path: file, fullPage }),
      async download(selector) {
        await page.click(selector);
        return takeDownload(engine.downloads);
      },
      requests: () => [...requests],
      errors: () => [...errors],
      supports: (feature) => ["forcedColors", "fontSize", "axe", "clock", "platform"].includes(feature),
      async emulateMedia({ colorScheme: scheme, forcedColors } = {}) {
        await engine.setPrefs({ ...(scheme && colorSchemePref(scheme)), ...(forcedColors && forcedColorsPref(forcedColors)) });
        // The page sees preference changes a moment later.
        await page.waitForFunction(mediaMatches, {}, { colorScheme: scheme, forcedColors });
      },
      // Firefox takes a new default font size into documents loaded after it: the page is
      // loaded anew, so call this before using the page.
      async setDefaultFontSize(px) {
        await engine.setPrefs(fontSizePrefs(px));
        await page.reload();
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

function colorSchemePref(scheme) {
  return { "layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1 };
}

function forcedColorsPref(forcedColors) {
  // 2: always use the browser's colours, which Firefox reports as forced colours.
  return { "browser.display.document_color_use": forcedColors === "active" ? 2 : null };
}

function fontSizePrefs(px) {
  return { "font.size.variable.x-western": px, "font.size.variable.x-unicode": px };
}

// Runs in the page: whether the media features asked for (undefined: any) are in force.
function mediaMatches({ colorScheme, forcedColors }) {
  return (!colorScheme || matchMedia(`(prefers-color-scheme: ${colorScheme})`).matches)
    && (!forcedColors || matchMedia(`(forced-colors: ${forcedColors})`).matches);
}

const implementations = { chromium, firefox };
const engine = implementations[name];
if (!engine) throw new Error(`PELLUCOR_ENGINE=${name}: not one of ${Object.keys(implementations).join(", ")}`);

module.exports = {
  name,
  launch: () => engine.launch(),
  shutdown: () => engine.shutdown(),
  openPage: (options) => engine.openPage(options),
};
