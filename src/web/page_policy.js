// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page's Content-Security-Policy names the page's own scripts and styles by their hashes, so
// that no other script or style can run in it, not even one injected into it.
//
//   node src/web/page_policy.js PAGE    run by the build on the built page, which it rewrites
//   require("./page_policy").withHashes(html)    the same for a page in memory
//
// The policy's script-src and style-src keep their other sources and name the SHA-256 of each
// inline <script> and <style>, in the order of the page. A page whose policy cannot be made so
// (no policy, no script, a script or style element with attributes, which a hash of its text
// alone would not describe) is an error.
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");

const kPolicy = /(<meta http-equiv="Content-Security-Policy"\s+content=")([^"]*)(")/;

// The texts of the page's <tag> elements, which must all be plain `<tag>...</tag>`.
function inlineTexts(html, tag) {
  const open = `<${tag}>`, close = `</${tag}>`;
  const texts = [];
  for (let at = html.indexOf(open); at !== -1; at = html.indexOf(open, at)) {
    const end = html.indexOf(close, at);
    if (end === -1) throw new Error(`a ${open} without its ${close}`);
    texts.push(html.slice(at + open.length, end));
    at = end + close.length;
  }
  const all = html.split(`<${tag}`).length - 1;
  if (all !== texts.length) throw new Error(`${all - texts.length} <${tag}> element(s) with attributes`);
  return texts;
}

// The source that allows an inline element with this text: the hash of its UTF-8 bytes. The
// browser hashes the text as parsed, with line ends as LF, which is how the build writes it.
function hashSource(text) {
  return `'sha256-${crypto.createHash("sha256").update(text, "utf8").digest("base64")}'`;
}

// `html` with its policy naming the hashes of its scripts and styles. Hashes already there are
// replaced, and 'none' (what the page's template says before the build) makes way for them.
function withHashes(html) {
  const found = html.match(kPolicy);
  if (!found) throw new Error("the page has no Content-Security-Policy");
  const hashes = {
    "script-src": inlineTexts(html, "script").map(hashSource),
    "style-src": inlineTexts(html, "style").map(hashSource),
  };
  if (!hashes["script-src"].length) throw new Error("the page has no script");
  const named = new Set();
  const policy = found[2].split(";").map((part) => part.trim()).filter(Boolean).map((directive) => {
    const [name, ...sources] = directive.split(/\s+/);
    if (!(name in hashes)) return directive;
    named.add(name);
    const kept = sources.filter((source) => source !== "'none'" && !source.startsWith("'sha256-"));
    return [name, ...kept, ...hashes[name]].join(" ");
  });
  for (const name of Object.keys(hashes)) {
    if (!named.has(name)) throw new Error(`the policy has no ${name}`);
  }
  return html.replace(kPolicy, (_, before, __, after) => `${before}${policy.join("; ")}${after}`);
}

if (require.main === module) {
  const [page] = process.argv.slice(2);
  if (!page) {
    console.error("usage: node page_policy.js PAGE");
    process.exit(2);
  }
  try {
    fs.writeFileSync(page, withHashes(fs.readFileSync(page, "utf8")));
  } catch (error) {
    console.error(`page_policy.js: ${page}: ${error.message}`);
    process.exit(1);
  }
}

module.exports = { withHashes };
