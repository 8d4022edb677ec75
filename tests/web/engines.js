// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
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
//   supports(feature) for "forcedColors", "fontSize", "axe", "clock", "platform", "pdf"
//   emulateMedia({colorScheme, forcedColors, media}) setDefaultFontSize(px) axe({runOnly}) close()
//   (media, "print" or "screen", in Chromium only)
//   pdf({format}) -> the page printed, as PDF bytes
// setDefaultFontSize sets the browser's own default, as a player does in its settings, so that
// the page is laid out anew at that size; it loads the page anew, so call it first.
// Key names are Playwright's ("Enter", "Shift+Tab", "Space", "ArrowDown"). A method whose
// feature the engine lacks throws; tests ask supports() first.
//
// Environment: PELLUCOR_ENGINE; CHROMIUM, FIREFOX, WEBKIT_DRIVER may name the browser (or
// WebKit's driver) where it is not where Debian puts it.
"use strict";

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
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

// axe-core's violations in a Playwright or Puppeteer page.
async function axeOn(page, options = {}) {
  await page.evaluate(axeSource());
  return page.evaluate(runAxe, options);
}

// What supports() answers for an engine that has every feature.
const kAllFeatures = ["forcedColors", "fontSize", "axe", "clock", "platform", "pdf"];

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

// Resolves once `child` has ended, or after `ms` at the latest: a shutdown never hangs on it.
function endedWithin(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    child.once("exit", () => { clearTimeout(timer); resolve(); });
  });
}

// Playwright's key names, "Shift+Tab" and the like, as the modifiers held and the key pressed.
function splitKey(key) {
  const parts = key === "+" ? ["+"] : key.split("+");
  return { modifiers: parts.slice(0, -1), key: parts[parts.length - 1] };
}

// Whether a process (the browser's, in practice) still holds `file` open: while it writes a
// download under the download's own name (WebKit does), the file is complete only once closed.
function heldOpen(file) {
  for (const pid of fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    let fds = [];
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;  // gone meanwhile, or not ours to look into
    }
    for (const fd of fds) {
      try {
        if (fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === file) return true;
      } catch {
        // closed meanwhile
      }
    }
  }
  return false;
}

// The file a download puts into `dir`, once the browser has finished writing it: its name and
// bytes. The file is then removed, so that the next download of that name keeps it. Done means
// no partial file left in `dir` (Firefox writes into RANDOM.part, with an empty placeholder at
// the download's name, and renames the part onto it at the end) and the file closed by every
// process (WebKit writes under the download's name): never a guess from a size that stayed
// still for a while, which a loaded machine can make long.
async function takeDownload(dir, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const names = fs.readdirSync(dir);
    const done = names.filter((file) => !file.endsWith(".part"));
    if (done.length > 1) throw new Error(`more than one download at once: ${done.join(", ")}`);
    if (done.length === 1 && done.length === names.length) {
      const file = path.join(fs.realpathSync(dir), done[0]);
      if (!heldOpen(file)) {
        const bytes = fs.readFileSync(file);
        fs.rmSync(file);
        return { name: done[0], bytes };
      }
    }
    if (Date.now() > deadline) throw new Error(`no download finished in ${dir}: ${names.join(", ") || "nothing there"}`);
    await sleep(50);
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// What a Playwright or Puppeteer page asks for and what goes wrong in it, as it happens, added
// to `into`.
function record(page, into = { requests: [], errors: [] }) {
  const { requests, errors } = into;
  page.on("request", (request) => requests.push(request.url()));
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  return { requests, errors };
}

// Chromium through Playwright. Pages with the default font size share one browser, each in a
// context of its own; the font size is a preference of the browser's profile (its
// Preferences file, read when it starts), so a page with another has a browser of its own, and
// changing it moves the page into a new browser at the same address (the page is loaded anew,
// so change it before using the page), as in Firefox and WebKit. (Chromium's Page.setFontSizes
// changes the computed size but not the layout.)
const chromium = {
  browser: null,

  options() {
    // A chosen file reaches the browser as a path, which Chromium reads in the locale's
    // encoding: in the C locale (a bare root, as CI's) it drops a name that is not ASCII, which a
    // player's UTF-8 desktop never does.
    const locale = process.env.LC_ALL || process.env.LC_CTYPE || process.env.LANG || "";
    return {
      env: /utf-?8/i.test(locale) ? process.env : { ...process.env, LC_ALL: "C.UTF-8" },
      // Debian's /usr/bin/chromium is a wrapper script; the browser itself lies here.
      executablePath: findProgram("CHROMIUM", ["/usr/lib/chromium/chromium"], ["chromium", "chromium-browser", "google-chrome"]),
      args: [
        // Chromium's sandbox refuses to start as root.
        ...(asRoot ? ["--no-sandbox"] : []),
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--no-first-run",
      ],
    };
  },

  async launch() {
    const { chromium: launcher } = require("playwright-core");
    this.browser = await launcher.launch(this.options());
  },

  async shutdown() {
    await this.browser?.close();
    this.browser = null;
  },

  // A context for `settings` ({ viewport, colorScheme, forcedColors, fontSize }): in the shared
  // browser, or, with a font size, in a browser of its own with that profile: { context, stop() }.
  async start({ fontSize, ...options }) {
    // A context of its own: fresh state, and Chromium limits the downloads of one page.
    if (!fontSize) {
      const context = await this.browser.newContext({ acceptDownloads: true, ...options });
      return { context, stop: () => context.close() };
    }
    const { chromium: launcher } = require("playwright-core");
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-chromium-"));
    fs.mkdirSync(path.join(profile, "Default"));
    fs.writeFileSync(path.join(profile, "Default", "Preferences"),
      JSON.stringify({ webkit: { webprefs: { default_font_size: fontSize } } }));
    const context = await launcher.launchPersistentContext(profile, { ...this.options(), acceptDownloads: true, ...options });
    return {
      context,
      async stop() {
        await context.close();
        fs.rmSync(profile, { recursive: true, force: true });
      },
    };
  },

  async openPage({ url, viewport = kDefaultViewport, colorScheme = "light", clock, platform } = {}) {
    const engine = this;
    const settings = { viewport, colorScheme, forcedColors: "none", fontSize: null };
    const seen = { requests: [], errors: [] };
    let own = null;
    let page = null;
    // Opens `to` with the current settings, in place of the page open before.
    async function open(to) {
      const next = await engine.start(settings);
      const nextPage = await next.context.newPage();
      record(nextPage, seen);
      if (clock) await nextPage.clock.setFixedTime(clock);
      if (platform) await nextPage.addInitScript(fixPlatform, platform);
      await own?.stop();
      [own, page] = [next, nextPage];
      await page.goto(to);
    }
    const p = {
      goto: (to) => page.goto(to).then(() => undefined),
      setViewportSize: (size) => {
        settings.viewport = size;
        return page.setViewportSize(size);
      },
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
      requests: () => [...seen.requests],
      errors: () => [...seen.errors],
      supports: (feature) => kAllFeatures.includes(feature),
      async emulateMedia({ colorScheme: scheme, forcedColors, media } = {}) {
        // Kept for a browser the page may move into later.
        Object.assign(settings, scheme && { colorScheme: scheme }, forcedColors && { forcedColors });
        await page.emulateMedia({ colorScheme: settings.colorScheme, forcedColors: settings.forcedColors, ...(media && { media }) });
      },
      async setDefaultFontSize(px) {
        if (settings.fontSize === px) return;
        settings.fontSize = px;
        await open(page.url());
      },
      pdf: (options) => page.pdf(options),
      axe: (options) => axeOn(page, options),
      close: () => own.stop(),
    };
    await open(url);
    return p;
  },
};


// Firefox through WebDriver BiDi. Colour scheme, forced colours and font size are preferences of
// the whole browser, written into its profile (user.js) when it starts, which Firefox ESR 140
// and 153 both read: pages with the default settings share one browser, a page with others has
// a browser of its own, and changing one moves the page into a new browser at the same address
// (the page is loaded anew, so change them before using the page). Each browser downloads into
// a folder of its own, named in its preferences.
const kFirefoxDefaults = { colorScheme: "light", forcedColors: "none", fontSize: null };

const firefox = {
  shared: null,

  // A new browser with `settings` (as kFirefoxDefaults): { browser, downloads, stop() }.
  async start(settings) {
    const puppeteer = require("puppeteer-core");
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-firefox-downloads-"));
    const browser = await puppeteer.launch({
      browser: "firefox",
      protocol: "webDriverBiDi",
      executablePath: findProgram("FIREFOX", [], ["firefox-esr", "firefox"]),
      headless: true,
      extraPrefsFirefox: {
        "browser.download.dir": downloads,
        "browser.download.folderList": 2,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.download.start_downloads_in_tmp_dir": false,
        ...firefoxPrefs(settings),
      },
    });
    return {
      browser,
      downloads,
      async stop() {
        await browser.close();
        fs.rmSync(downloads, { recursive: true, force: true });
      },
    };
  },

  async launch() {
    this.shared = await this.start(kFirefoxDefaults);
  },

  async shutdown() {
    await this.shared?.stop();
    this.shared = null;
  },

  async openPage({ url, viewport = kDefaultViewport, colorScheme = "light", clock, platform } = {}) {
    const engine = this;
    const settings = { ...kFirefoxDefaults, colorScheme };
    const seen = { requests: [], errors: [] };
    let size = viewport;
    let own = null;  // the page's own browser, where its settings are not the defaults
    let context = null;
    let page = null;
    // Opens `to` in a browser with the current settings, in place of the page open before.
    async function open(to) {
      const defaults = Object.keys(kFirefoxDefaults).every((key) => settings[key] === kFirefoxDefaults[key]);
      const next = defaults ? null : await engine.start(settings);
      const nextContext = await (next ?? engine.shared).browser.createBrowserContext();
      const nextPage = await nextContext.newPage();
      await nextPage.setViewport(size);
      record(nextPage, seen);
      if (clock) await nextPage.evaluateOnNewDocument(fixClock, clock.getTime());
      if (platform) await nextPage.evaluateOnNewDocument(fixPlatform, platform);
      await context?.close();
      await own?.stop();
      [own, context, page] = [next, nextContext, nextPage];
      await page.goto(to);
    }
    async function change(next) {
      if (Object.keys(next).every((key) => settings[key] === next[key])) return;
      Object.assign(settings, next);
      await open(page.url());
    }
    const p = {
      goto: (to) => page.goto(to).then(() => undefined),
      setViewportSize: (next) => {
        size = next;
        return page.setViewport(size);
      },
      async setInputFiles(selector, files) {
        const input = await page.waitForSelector(selector);
        await input.uploadFile(...[files].flat());
      },
      click: (selector) => page.click(selector),
      // The field's text selected and typed over: Puppeteer's locators wait through Function()
      // as well (see waitForFunction).
      async fill(selector, text) {
        const input = await page.waitForSelector(selector);
        await input.evaluate((element) => { element.focus(); element.select(); });
        await page.keyboard.press("Backspace");
        if (text) await page.keyboard.type(text);
      },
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
      // Puppeteer's own waitForFunction makes its check with Function(), which the page's
      // content security policy forbids in Firefox ESR 140: the check is polled from here.
      waitForFunction: (fn, arg, { timeout = 30000 } = {}) => poll(() => page.evaluate(fn, arg), timeout, `${fn}`),
      waitForSelector: (selector, { state = "visible" } = {}) =>
        page.waitForSelector(selector, { visible: state === "visible", hidden: state === "hidden" }).then(() => undefined),
      screenshot: ({ path: file, fullPage = false } = {}) => page.screenshot({ path: file, fullPage }),
      async download(selector) {
        await page.click(selector);
        return takeDownload((own ?? engine.shared).downloads);
      },
      requests: () => [...seen.requests],
      errors: () => [...seen.errors],
      supports: (feature) => kAllFeatures.includes(feature),
      async emulateMedia({ colorScheme: scheme, forcedColors } = {}) {
        await change({ ...(scheme && { colorScheme: scheme }), ...(forcedColors && { forcedColors }) });
        await p.waitForFunction(mediaMatches, { colorScheme: scheme, forcedColors });
      },
      setDefaultFontSize: (px) => change({ fontSize: px }),
      axe: (options) => axeOn(page, options),
      pdf: (options) => page.pdf(options),
      async close() {
        await context.close();
        await own?.stop();
      },
    };
    await open(url);
    return p;
  },
};

// Firefox's preferences for `settings` (as kFirefoxDefaults); a default is left unset.
function firefoxPrefs({ colorScheme, forcedColors, fontSize }) {
  return {
    "layout.css.prefers-color-scheme.content-override": colorScheme === "dark" ? 0 : 1,
    // 2: always use the browser's colours, which Firefox reports as forced colours.
    ...(forcedColors === "active" && { "browser.display.document_color_use": 2 }),
    ...(fontSize && { "font.size.variable.x-western": fontSize, "font.size.variable.x-unicode": fontSize }),
  };
}

// Runs in the page: whether the media features asked for (undefined: any) are in force.
function mediaMatches({ colorScheme, forcedColors }) {
  return (!colorScheme || matchMedia(`(prefers-color-scheme: ${colorScheme})`).matches)
    && (!forcedColors || matchMedia(`(forced-colors: ${forcedColors})`).matches);
}

// WebKitGTK's MiniBrowser through WebKitWebDriver (classic WebDriver), on an X server of its own.
// Each page is a session of its own, a fresh browser: colour scheme and font size are the
// browser's start-up options, so changing either starts a new one at the same address (the
// page is loaded anew, so change them before using the page). Classic WebDriver has no scripts
// run before the page's own nor events out of the page: the clock and platform are put in place
// and errors watched from just after each load, and the requests are what the page's
// performance entries list. Downloads go to the browser's download folder, named through the
// XDG user directories of a home folder of its own.
const webkit = {
  xvfb: null,
  driver: null,
  server: null,
  home: null,
  downloads: null,

  async launch() {
    this.home = fs.mkdtempSync(path.join(os.tmpdir(), "pellucor-webkit-"));
    this.downloads = path.join(this.home, "downloads");
    fs.mkdirSync(this.downloads);
    fs.mkdirSync(path.join(this.home, ".config"));
    fs.writeFileSync(path.join(this.home, ".config", "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${this.downloads}"\n`);
    // MiniBrowser's tool bar is wider than a phone; shrunk to nothing, the window can be narrow.
    fs.mkdirSync(path.join(this.home, ".config", "gtk-3.0"));
    fs.writeFileSync(path.join(this.home, ".config", "gtk-3.0", "gtk.css"),
      "window * { min-width: 0; min-height: 0; margin: 0; padding: 0; border-width: 0; font-size: 1px; }\n");
    // -displayfd picks a free display and says which: no race with other tests starting one.
    // The screen is as tall as a whole page on a phone, for full-page pictures.
    this.xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x8192x24", "-nolisten", "tcp", "-noreset"],
      { stdio: ["ignore", "ignore", "inherit", "pipe"] });
    const display = await new Promise((resolve, reject) => {
      this.xvfb.once("error", reject);
      this.xvfb.once("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
      this.xvfb.stdio[3].once("data", (data) => resolve(`:${data.toString().trim()}`));
    });
    const port = await freePort();
    const env = { ...process.env, DISPLAY: display, HOME: this.home, XDG_CONFIG_HOME: path.join(this.home, ".config") };
    delete env.WAYLAND_DISPLAY;
    this.driver = spawn(findProgram("WEBKIT_DRIVER", [], ["WebKitWebDriver"]), [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
    this.server = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 10000;
    while (!(await fetch(`${this.server}/status`).then((r) => r.ok, () => false))) {
      if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
      await sleep(50);
    }
  },

  async shutdown() {
    const ending = [this.driver, this.xvfb].filter(Boolean).map((child) => endedWithin(child, 5000));
    this.driver?.kill();
    this.xvfb?.kill();
    this.driver = this.xvfb = null;
    await Promise.all(ending);
    // WebKit's web processes may outlive the driver for a moment and still write their shader
    // cache into the home, so its removal is tried again while a folder fills behind it.
    if (this.home) fs.rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  },

  // A new browser at `url` with `settings` ({ colorScheme, fontSize }).
  async session(url, settings) {
    const { Builder } = require("selenium-webdriver");
    const args = ["--automation"];
    if (settings.colorScheme === "dark") args.push("--dark-mode");
    if (settings.fontSize) {
      const config = path.join(this.home, `font-${settings.fontSize}.ini`);
      fs.writeFileSync(config, `[websettings]\ndefault-font-size=${settings.fontSize}\n`);
      args.push(`--config=${config}`);
    }
    const driver = await new Builder().usingServer(this.server)
      .withCapabilities({ browserName: "MiniBrowser", "webkitgtk:browserOptions": { args } }).build();
    await driver.get(url);
    return driver;
  },

  async openPage({ url, viewport = kDefaultViewport, colorScheme = "light", clock, platform } = {}) {
    const { By, Key } = require("selenium-webdriver");
    const engine = this;
    const settings = { colorScheme, fontSize: null };
    const requests = [];
    const errors = [];
    let size = viewport;
    let driver = await this.session(url, settings);

    const script = (fn, ...args) => driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args);
    // After each load: the clock and platform asked for, and the page's errors watched.
    async function settle() {
      if (clock) await script(fixClock, clock.getTime());
      if (platform) await script(fixPlatform, platform);
      await script(watchPage);
      await resize(size);
      await collect();
    }
    // The page's requests and errors since the last look, kept here so that requests() and
    // errors() can answer at once.
    async function collect() {
      const seen = await script(() => {
        const entries = performance.getEntriesByType("navigation").concat(performance.getEntriesByType("resource"));
        const found = { entries: entries.map((e) => e.name), errors: window.__pellucorErrors || [] };
        window.__pellucorErrors = [];
        return found;
      });
      for (const entry of seen.entries) if (!requests.includes(entry)) requests.push(entry);
      errors.push(...seen.errors);
    }
    async function resize({ width, height }) {
      // The window holds a tool bar: its outer size is set so that the page gets `size`.
      const window = driver.manage().window();
      const fits = (inner) => inner[0] === width && inner[1] === height;
      for (let tries = 0; tries < 5; ++tries) {
        const inner = await script(() => [innerWidth, innerHeight]);
        if (fits(inner)) return;
        const outer = await window.getRect();
        const next = { width: outer.width + width - inner[0], height: outer.height + height - inner[1] };
        // A window not yet laid out can report sizes that make no sense; it is asked again.
        if (next.width < 1 || next.height < 1) {
          await sleep(100);
          continue;
        }
        await window.setRect(next);
        // A busy display takes a moment to lay the page out at its new size.
        for (let waits = 0; waits < 20 && !fits(await script(() => [innerWidth, innerHeight])); ++waits) await sleep(50);
      }
      const inner = await script(() => [innerWidth, innerHeight]);
      if (inner[0] !== width || inner[1] !== height) throw new Error(`WebKit's window holds ${inner.join("x")}, not ${width}x${height}`);
    }
    async function reopen() {
      const at = await driver.getCurrentUrl();
      await driver.quit();
      driver = await engine.session(at, settings);
      await settle();
    }
    const element = (selector) => driver.findElement(By.css(selector));
    // Runs `action`, then takes note of what the page did meanwhile.
    const step = (action) => async (...args) => {
      const result = await action(...args);
      await collect();
      return result;
    };
    const keyNames = {
      Enter: Key.ENTER, Tab: Key.TAB, Space: " ", Escape: Key.ESCAPE, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
      ArrowDown: Key.ARROW_DOWN, ArrowUp: Key.ARROW_UP, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
      Home: Key.HOME, End: Key.END, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN,
      Shift: Key.SHIFT, Control: Key.CONTROL, Alt: Key.ALT, Meta: Key.META,
    };
    const keyOf = (name) => {
      if (keyNames[name] !== undefined) return keyNames[name];
      if ([...name].length === 1) return name;
      throw new Error(`no such key for WebKit: ${name}`);
    };

    const p = {
      goto: step(async (to) => { await driver.get(to); await settle(); }),
      setViewportSize: step(async (next) => { size = next; await resize(size); }),
      setInputFiles: step((selector, files) => element(selector).then((input) => input.sendKeys([files].flat().join("\n")))),
      click: step((selector) => element(selector).then((target) => target.click())),
      fill: step(async (selector, text) => {
        const input = await element(selector);
        await input.clear();
        if (text) await input.sendKeys(text);
      }),
      focus: step((selector) => script((s) => document.querySelector(s).focus(), selector)),
      keyboard: {
        press: step(async (key) => {
          const { modifiers, key: last } = splitKey(key);
          let actions = driver.actions();
          for (const modifier of modifiers) actions = actions.keyDown(keyOf(modifier));
          actions = actions.keyDown(keyOf(last)).keyUp(keyOf(last));
          for (const modifier of [...modifiers].reverse()) actions = actions.keyUp(keyOf(modifier));
          await actions.perform();
        }),
        type: step((text) => driver.actions().sendKeys(text).perform()),
      },
      evaluate: step((fn, arg) => script(fn, arg)),
      waitForFunction: step(async (fn, arg, { timeout = 30000 } = {}) => {
        await poll(() => script(fn, arg), timeout, `${fn}`);
      }),
      waitForSelector: step(async (selector, { state = "visible", timeout = 30000 } = {}) => {
        await poll(() => script(selectorIs, selector, state), timeout, `${selector} ${state}`);
      }),
      screenshot: step(async ({ path: file, fullPage = false } = {}) => {
        // WebKit's pictures hold what the window shows: for the whole page, the window is made
        // as tall as the page for a moment.
        let png;
        if (fullPage) {
          const height = await script(() => document.documentElement.scrollHeight);
          await resize({ width: size.width, height: Math.max(height, size.height) });
          png = await driver.takeScreenshot();
          await resize(size);
        } else {
          png = await driver.takeScreenshot();
        }
        if (file) fs.writeFileSync(file, png, "base64");
        return Buffer.from(png, "base64");
      }),
      download: step(async (selector) => {
        await (await element(selector)).click();
        return takeDownload(engine.downloads);
      }),
      requests: () => [...requests],
      errors: () => [...errors],
      // No forced colours to emulate in WebKitGTK.
      supports: (feature) => !["forcedColors", "pdf"].includes(feature) && kAllFeatures.includes(feature),
      emulateMedia: step(async ({ colorScheme: scheme, forcedColors } = {}) => {
        if (forcedColors === "active") throw new Error("WebKitGTK has no forced colours to turn on");
        if (scheme && scheme !== settings.colorScheme) {
          settings.colorScheme = scheme;
          await reopen();
        }
      }),
      setDefaultFontSize: step(async (px) => {
        settings.fontSize = px;
        await reopen();
      }),
      axe: step(async (options = {}) => {
        await driver.executeScript(`${axeSource()}\n;window.axe = axe;`);
        return script(runAxe, options);
      }),
      close: () => driver.quit(),
    };
    try {
      await settle();
    } catch (error) {
      // A browser that did not start as asked is not left running for the next page to meet.
      await driver.quit().catch(() => {});
      throw error;
    }
    return p;
  },
};

// Runs in the page after it has loaded: errors and refused loads kept in window.__pellucorErrors.
function watchPage() {
  if (window.__pellucorErrors) return;
  window.__pellucorErrors = [];
  const note = (text) => window.__pellucorErrors.push(String(text));
  window.addEventListener("error", (event) => note(event.message));
  window.addEventListener("unhandledrejection", (event) => note(event.reason));
  document.addEventListener("securitypolicyviolation", (event) => note(`${event.violatedDirective} blocked ${event.blockedURI}`));
  const consoleError = console.error;
  console.error = (...args) => { note(args.join(" ")); consoleError.apply(console, args); };
}

// Runs in the page: whether `selector` is in the state Playwright means by `state`.
function selectorIs(selector, state) {
  const element = document.querySelector(selector);
  const visible = !!element && element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
  return state === "attached" ? !!element : state === "hidden" ? !visible : visible;
}

async function poll(check, timeout, what) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await sleep(50);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const implementations = { chromium, firefox, webkit };
const engine = implementations[name];
if (!engine) throw new Error(`PELLUCOR_ENGINE=${name}: not one of ${Object.keys(implementations).join(", ")}`);

module.exports = {
  name,
  launch: () => engine.launch(),
  shutdown: () => engine.shutdown(),
  openPage: (options) => engine.openPage(options),
};
