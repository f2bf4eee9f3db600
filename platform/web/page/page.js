// page.js: the page's side of the browser build. It sets up the module
// (blockworld.js + .wasm, emscripten's output) and answers what the program's
// front end (web_main.cpp, web_screens.cpp) asks through Module:
//   waitBlank()     the program's blank wait: resolves when the next blank is
//                   due, at 59.8261 a second whatever the display's rate,
//                   never while the tab is hidden; gives the buttons held
//   present()       both screens, 256 x 384 RGBA, onto the canvas
//   cardWritten()   START was read: keeps the card folder in IndexedDB
//   setting()       the page's settings, from its address: keys (a key
//                   script, the --keys format), frames (passes to run),
//                   pace=off (no waiting: for the benchmark)
//   refuse(), stopped()
// Buttons: the window build's keyboard map, the Gamepad API (standard
// mapping, by position as the SDL build: east A, south B, north X, west Y,
// shoulders L and R, d-pad or left stick, Start, Back SELECT) and the
// on-screen buttons. Mask bits: A 0, B 1, SELECT 2, START 3, RIGHT 4, LEFT 5,
// UP 6, DOWN 7, R 8, L 9, X 10, Y 11.
//
// For tests, window.blockworld holds the counters: blanks waited, the
// main-thread time of each of the last 600 frames (ms) and of putting them on
// the canvas, the state of the card.
'use strict';

const BLANK_MS = 1000 / 59.8261;
const BUTTON = { A: 1, B: 2, SELECT: 4, START: 8, RIGHT: 16, LEFT: 32, UP: 64, DOWN: 128, R: 256, L: 512, X: 1024, Y: 2048 };
const KEYS = {   // e.key, lower case; Right Shift by e.code
  arrowup: 'UP', arrowdown: 'DOWN', arrowleft: 'LEFT', arrowright: 'RIGHT',
  x: 'A', z: 'B', s: 'X', a: 'Y', q: 'L', w: 'R', enter: 'START', backspace: 'SELECT',
};
const PAD = [[1, 'A'], [0, 'B'], [3, 'X'], [2, 'Y'], [4, 'L'], [5, 'R'], [9, 'START'], [8, 'SELECT'],
             [12, 'UP'], [13, 'DOWN'], [14, 'LEFT'], [15, 'RIGHT']];
const STICK_DEAD_ZONE = 1 / 3;
const SYNC_TIMEOUT_MS = 5000;
const CARD = '/card';

const params = new URLSearchParams(location.search);
const $ = (id) => document.getElementById(id);

const blockworld = window.blockworld = {
  blanks: 0,          // blank waits ended
  busy: [],           // main-thread ms of the last 600 frames (wait to wait, the wait left out)
  present: [],        // of which putting the screens on the canvas, the last 600 times
  started: false,
  stopped: null,      // passes run, once a frames= run has ended
  card: { idb: false, loaded: false, syncs: 0, error: null },
};

// ---- messages ----
function line(id, text) {
  const el = $(id);
  el.textContent = text;
  el.hidden = !text;
}

// ---- buttons ----
const input = { keys: 0, screen: 0, taps: 0 };

function keyButton(e) {
  if (e.code === 'ShiftRight') return BUTTON.SELECT;
  const name = KEYS[e.key.toLowerCase()];
  return name ? BUTTON[name] : 0;
}

function padButtons() {
  let mask = 0;
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  for (const pad of pads) {
    if (!pad || !pad.connected) continue;
    for (const [index, name] of PAD)
      if (pad.buttons[index] && pad.buttons[index].pressed) mask |= BUTTON[name];
    const [x = 0, y = 0] = pad.axes;
    if (x < -STICK_DEAD_ZONE) mask |= BUTTON.LEFT;
    if (x > STICK_DEAD_ZONE) mask |= BUTTON.RIGHT;
    if (y < -STICK_DEAD_ZONE) mask |= BUTTON.UP;
    if (y > STICK_DEAD_ZONE) mask |= BUTTON.DOWN;
  }
  return mask;
}

// The buttons for the next pass. A press let go before the program read it
// (a tap shorter than a frame) is still handed over once.
function heldButtons() {
  const mask = input.keys | input.screen | input.taps | padButtons();
  input.taps = 0;
  return mask;
}

window.addEventListener('keydown', (e) => {
  if (e.key === 'F12') {
    e.preventDefault();
    saveScreens();
    return;
  }
  const bit = keyButton(e);
  if (!bit) return;
  e.preventDefault();
  input.keys |= bit;
  input.taps |= bit;
});
window.addEventListener('keyup', (e) => { input.keys &= ~keyButton(e); });
window.addEventListener('blur', () => { input.keys = 0; input.screen = 0; });

function setUpScreenButtons() {
  for (const el of document.querySelectorAll('[data-button]')) {
    const bit = BUTTON[el.dataset.button];
    const up = () => { input.screen &= ~bit; };
    el.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      el.setPointerCapture(e.pointerId);
      input.screen |= bit;
      input.taps |= bit;
    });
    el.addEventListener('pointerup', up);
    el.addEventListener('pointercancel', up);
    el.addEventListener('contextmenu', (e) => e.preventDefault());
  }
}

// ---- pacing ----
const pace = params.get('pace') !== 'off';
let nextBlank = 0;
let wokeAt = 0;
let fpsWindow = [];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shown = () => new Promise((resolve) => {
  const check = () => {
    if (document.hidden) return;
    document.removeEventListener('visibilitychange', check);
    resolve();
  };
  document.addEventListener('visibilitychange', check);
});
const yieldNow = () => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(0);
});

async function waitBlank() {
  const now = performance.now();
  if (wokeAt) {
    blockworld.busy.push(now - wokeAt);
    if (blockworld.busy.length > 600) blockworld.busy.shift();
  }
  if (!pace) {
    await yieldNow();
  } else {
    // Each blank is due one period after the last; after a stall of more than
    // a quarter second the count starts again from now instead of catching up.
    nextBlank = nextBlank ? nextBlank + BLANK_MS : now + BLANK_MS;
    if (nextBlank < now - 250) nextBlank = now;
    while (document.hidden) {
      await shown();
      nextBlank = performance.now();
    }
    const delay = nextBlank - performance.now();
    if (delay > 0) await sleep(delay);
  }
  wokeAt = performance.now();
  blockworld.blanks++;
  countFrame(wokeAt);
  return heldButtons();
}

function countFrame(t) {
  fpsWindow.push(t);
  while (fpsWindow.length > 2 && t - fpsWindow[0] > 1000) fpsWindow.shift();
}

setInterval(() => {
  if (!blockworld.started || blockworld.stopped !== null) return;
  const n = fpsWindow.length;
  const rate = n > 1 ? (n - 1) * 1000 / (fpsWindow[n - 1] - fpsWindow[0]) : 0;
  const sorted = blockworld.busy.slice(-60).sort((a, b) => a - b);
  const busy = sorted.length ? sorted[sorted.length >> 1] : 0;
  line('rate', `${rate.toFixed(2)} frames a second, ${busy.toFixed(2)} ms of work a frame` +
    (document.hidden ? ' (paused)' : ''));
}, 1000);

// ---- screens ----
const canvas = $('screens');
const ctx = canvas.getContext('2d');

function present(pointer, screens) {
  const start = performance.now();
  const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, 256 * 384 * 4);
  const image = new ImageData(pixels, 256, 384);
  const top = (screens & 1) ? 0 : 192;
  const bottom = (screens & 2) ? 384 : 192;
  ctx.putImageData(image, 0, 0, 0, top, 256, bottom - top);
  blockworld.present.push(performance.now() - start);
  if (blockworld.present.length > 600) blockworld.present.shift();
}

// The largest whole scale at which both screens fit the window.
function fitScreens() {
  const room = $('controls').offsetHeight + $('status').offsetHeight + 24;
  const scale = Math.max(1, Math.floor(Math.min(window.innerWidth / 256, (window.innerHeight - room) / 384)));
  canvas.style.width = `${256 * scale}px`;
  canvas.style.height = `${384 * scale}px`;
}

function saveScreens() {
  canvas.toBlob((blob) => download(blob, 'blockworld-screens.png'), 'image/png');
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// ---- the card, kept in IndexedDB ----
let syncing = false;
let syncAgain = false;

function listCard() {
  const list = $('card-files');
  list.textContent = '';
  const files = [];
  try {
    for (const name of FS.readdir(CARD)) {
      if (name === '.' || name === '..') continue;
      const stat = FS.stat(`${CARD}/${name}`);
      if (FS.isFile(stat.mode)) files.push([name, stat.size]);
    }
  } catch (e) { /* no card folder */ }
  for (const [name, size] of files) {
    const item = document.createElement('li');
    const a = document.createElement('a');
    a.href = '#';
    a.textContent = `${name} (${size.toLocaleString('en')} bytes)`;
    a.addEventListener('click', (e) => {
      e.preventDefault();
      download(new Blob([FS.readFile(`${CARD}/${name}`)], { type: 'application/octet-stream' }), name);
    });
    item.appendChild(a);
    list.appendChild(item);
  }
  $('card-empty').hidden = files.length > 0;
}

// The card to IndexedDB, one sync at a time. A full or refusing store keeps
// the picture it held; its abort is not always reported, hence the timeout.
function keepCard() {
  if (!blockworld.card.idb) return;
  if (syncing) {
    syncAgain = true;
    return;
  }
  syncing = true;
  let done = false;
  const finish = (err) => {
    if (done) return;
    done = true;
    syncing = false;
    blockworld.card.syncs++;
    blockworld.card.error = err ? String(err.name || err) : null;
    line('card-error', err ? `The picture could not be kept in this browser's storage (${blockworld.card.error}): ` +
      'the one kept before stays there.' : '');
    if (syncAgain) {
      syncAgain = false;
      keepCard();
    }
  };
  const timer = setTimeout(() => finish(new DOMException('no answer from the storage', 'TimeoutError')), SYNC_TIMEOUT_MS);
  FS.syncfs(false, (err) => {
    clearTimeout(timer);
    finish(err);
  });
}

function mountCard() {
  FS.mkdir(CARD);
  if (typeof indexedDB === 'undefined' || !indexedDB) {
    line('card-error', 'This browser keeps no storage for this page: pictures saved last until it is closed.');
    return;
  }
  blockworld.card.idb = true;
  FS.mount(IDBFS, {}, CARD);
  addRunDependency('card');
  FS.syncfs(true, (err) => {
    if (err) line('card-error', `The card could not be read from this browser's storage (${err.name || err}).`);
    blockworld.card.loaded = true;
    removeRunDependency('card');
  });
}

// ---- the module ----
function fail(text) {
  line('message', text);
  blockworld.failed = text;
}

var Module = {
  preRun: [mountCard],
  onRuntimeInitialized() {
    blockworld.started = true;
    listCard();
  },
  print: (text) => console.log(text),
  // The program's own messages (a machine that stops on something it does not
  // model, a card that cannot be mounted) are the page's too.
  printErr(text) {
    console.warn(text);
    if (text.startsWith('blockworld: ')) line('message', text);
  },
  onAbort: (what) => fail(`The demo stopped: ${what}`),
  setting: (name) => params.get(name),
  refuse: (text) => fail(text),
  stopped(passes) { blockworld.stopped = passes; line('rate', `stopped after ${passes} passes`); },
  waitBlank,
  present,
  cardWritten() {
    listCard();
    keepCard();
  },
};

setUpScreenButtons();
fitScreens();
window.addEventListener('resize', fitScreens);
$('save-screens').addEventListener('click', saveScreens);

if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
  fail('This browser has no WebAssembly, which the demo needs: try a current Firefox, Chrome, Edge or Safari.');
} else {
  const script = document.createElement('script');
  script.src = 'blockworld.js';
  script.onerror = () => fail('blockworld.js could not be loaded.');
  document.body.appendChild(script);
}
