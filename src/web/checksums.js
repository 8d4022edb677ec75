// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The checksums players compare with dump lists and with one another: CRC32 by the tool, in steps
// between which the page answers, and SHA-1 by the browser, in a worker, as some browsers hash on
// the calling thread. Part of the page's script, which the build joins it into (src/web/web.cmake),
// so it shares the script's scope: allocate(), sizeText(), and `state`, where what it keeps lies
// (waitingTasks, idleWorkers, workerUrl, copiesHeld).
//
//   checksums(bytes, rest, wanted)    { crc32, sha1 } and with `rest` { restCrc32, restSha1 }
//   copiesFreed()                     settles once no checksum holds a copy in the tool's memory
//   nextTask(), inSteps(size, step, wanted), crcText(crc), kHeaderedDigests

const kHeaderedDigests = 16;  // dump lists name an NES image by its bytes after the header
const kStep = 4 * 1024 * 1024;  // bytes hashed or copied between two turns of the page

// Another task's turn before the promise settles, without the clamping of nested timeouts.
const taskChannel = new MessageChannel();
taskChannel.port1.onmessage = () => state.waitingTasks.shift()();
function nextTask() {
  return new Promise((resolve) => {
    state.waitingTasks.push(resolve);
    taskChannel.port2.postMessage(0);
  });
}

// Calls `step(done, length)` for each piece of `size` bytes, with another task's turn between
// two; false, having stopped, once `wanted()` is false.
async function inSteps(size, step, wanted) {
  for (let done = 0; done < size; done += kStep) {
    if (done) {
      await nextTask();
      if (!wanted()) return false;
    }
    step(done, Math.min(kStep, size - done));
  }
  return true;
}

function hex(bytes) {
  return bytes && Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The SHA-1 of `bytes` and, unless `from` is null, of those from `from` on, as { whole, rest }
// (each null on failure). Runs in a worker, and here where there is none.
async function sha1Pair({ bytes, from }) {
  const digest = async (data) => new Uint8Array(await crypto.subtle.digest("SHA-1", data));
  try {
    const [whole, rest] = await Promise.all([digest(bytes), from === null ? null : digest(bytes.subarray(from))]);
    return { whole, rest };
  } catch (error) {
    return { whole: null, rest: null };
  }
}

// sha1Pair's digests in lower-case hex, worked out in a worker, to which `bytes` is given up.
// Nulls where the browser has none (it keeps crypto.subtle to pages from a file, HTTPS or this
// computer).
async function sha1s(bytes, from) {
  if (!globalThis.crypto || !crypto.subtle) return { whole: null, rest: null };
  const inHex = ({ whole, rest }) => ({ whole: hex(whole), rest: hex(rest) });
  let worker = state.idleWorkers.pop();
  try {
    if (!worker) {
      state.workerUrl = state.workerUrl || URL.createObjectURL(new Blob([`const sha1Pair = ${sha1Pair};\nonmessage = async ({ data }) => postMessage(await sha1Pair(data));`], { type: "text/javascript" }));
      worker = new Worker(state.workerUrl);
    }
  } catch (error) {
    return inHex(await sha1Pair({ bytes, from }));
  }
  return new Promise((resolve) => {
    worker.onmessage = ({ data }) => {
      state.idleWorkers.push(worker);
      resolve(inHex(data));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve({ whole: null, rest: null });
    };
    worker.postMessage({ bytes, from }, [bytes.buffer]);
  });
}

// Settles once the copies that checksums hold in the tool's memory (state.copiesHeld) are freed.
// One of a turn gone is freed at its next step; whatever would take an image's room there
// meanwhile waits for that, as the memory, which never shrinks, would otherwise grow for good to
// hold two.
function copiesFreed() {
  return Promise.all(state.copiesHeld);
}

// The checksums of `bytes`, which this gives up: { crc32, sha1 } of them all and, with `rest`,
// { restCrc32, restSha1 } of those after the first 16. The tool works out the CRC32 from a copy
// in its memory, made and read in steps, while a worker works out the SHA-1; the copy is freed as
// soon as the CRC32 is known. Null once `wanted()` is false.
async function checksums(bytes, rest, wanted) {
  const size = bytes.length, from = Math.min(kHeaderedDigests, size);
  await copiesFreed();
  if (!wanted()) return null;
  const at = allocate(size, `the checksums of ${sizeText(size)}`);
  let freed;
  const held = new Promise((resolve) => { freed = resolve; });
  state.copiesHeld.add(held);
  let digests, crcs;
  try {
    // In steps, as the first touch of fresh memory is slow: some 200 ms for 64 MiB.
    if (!await inSteps(size, (done, length) => HEAPU8.set(bytes.subarray(done, done + length), at + done), wanted)) return null;
    digests = sha1s(bytes, rest ? from : null);
    const head = _pellucor_crc32(0, at, from) >>> 0;
    let restCrc = 0;
    const crcDone = await inSteps(size - from, (done, length) => {
      restCrc = _pellucor_crc32(restCrc, at + from + done, length) >>> 0;
    }, wanted);
    if (!crcDone) return null;
    crcs = { crc32: _pellucor_crc32_combine(head, restCrc, size - from) >>> 0, restCrc32: restCrc };
  } finally {
    _pellucor_free(at);
    state.copiesHeld.delete(held);
    freed();
  }
  const sha1 = await digests;
  return wanted() ? { ...crcs, sha1: sha1.whole, restSha1: sha1.rest } : null;
}

function crcText(crc) {
  return crc.toString(16).padStart(8, "0");
}
