// browser_test.js: the browser build in Debian's Chromium (headless, driven by
// puppeteer-core), against the headless PC build. One line a check, "ok" or
// "FAIL"; the exit status is 1 when any check failed or a tool is missing.
//
//   node tests/web/browser_test.js PAGE_DIR PC_BLOCKWORLD VIEWS_FILE
//
// Checks: size of the module; for the views of VIEWS_FILE (a key script a
// view) the top screen at the last pass equals the PC build's top.png, pixel
// for pixel (both decoded to RGBA: the canvas read back, the PNG decoded by
// the browser); START saves a shot.bmp equal to the PC build's, kept in
// IndexedDB and found again after a reload; a failing store keeps the
// previous picture and the demo goes on; the frame rate over 10 s and the
// main-thread time a frame; keyboard, gamepad and on-screen buttons move the
// view; both screens fit the window, crisp, and save as a PNG; a hidden tab
// pauses; a bad key script and a browser without WebAssembly or IndexedDB get
// a one-line message.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const [pageDir, pcBlockworld, viewsFile] = process.argv.slice(2);
if (!viewsFile) {
  console.error('usage: node tests/web/browser_test.js PAGE_DIR PC_BLOCKWORLD VIEWS_FILE');
  process.exit(2);
}

const BLANKS_PER_SECOND = 59.8261;
const VIEWS = ['rest', 'turn-left-60', 'turn-right-90', 'heading-180', 'target-10-10', 'off-grid'];
let failures = 0;

function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) failures++;
}

function fatal(message) {
  console.log(`FAIL ${message}`);
  process.exit(1);
}

function chromiumPath() {
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch (e) {
    return '';
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The views to compare: NAME FRAMES SCRIPT from the views file.
function readViews() {
  const views = new Map();
  for (const text of fs.readFileSync(viewsFile, 'utf8').split('\n')) {
    const [name, frames, script] = text.trim().split(/\s+/);
    if (!name || name.startsWith('#')) continue;
    views.set(name, { frames: Number(frames), keys: fs.readFileSync(path.join(path.dirname(viewsFile), script), 'utf8') });
  }
  return views;
}

// The PC build's top.png and card after FRAMES passes of a key script.
function pcRun(dir, view) {
  fs.mkdirSync(dir, { recursive: true });
  const keys = path.join(dir, 'view.keys');
  fs.writeFileSync(keys, view.keys);
  execFileSync(pcBlockworld, ['--headless', '--frames', String(view.frames), '--keys', keys, '--png', dir,
    '--card', path.join(dir, 'card'), '--no-echo']);
  return dir;
}

function address(base, settings) {
  const query = new URLSearchParams(settings).toString();
  return query ? `${base}?${query}` : base;
}

// The tests' helper in every page they open: bytes as base64, to bring files out.
function installHelper() {
  window.base64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 4096) text += String.fromCharCode(...bytes.subarray(i, i + 4096));
    return btoa(text);
  };
}

// Downloads the page starts (a link's click) are kept in window.downloads, not made.
function catchDownloads() {
  window.downloads = [];
  HTMLAnchorElement.prototype.click = function () {
    window.downloads.push({ name: this.download, href: this.href });
  };
}
// The last download's name and contents (base64).
const lastDownload = async () => {
  const { name, href } = window.downloads[window.downloads.length - 1];
  return { name, data: window.base64(new Uint8Array(await (await fetch(href)).arrayBuffer())) };
};

// A new page at url; `before` runs in it before its own scripts, `setUp(page)` before it loads.
async function open(context, url, before, setUp) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(installHelper);
  if (before) await page.evaluateOnNewDocument(before);
  if (setUp) await setUp(page);
  await page.goto(url);
  await page.bringToFront();
  page.errors = errors;
  return page;
}

async function waitFor(page, condition, arg, timeout = 20000) {
  try {
    await page.waitForFunction(condition, { timeout, polling: 20 }, arg);
    return true;
  } catch (e) {
    return false;
  }
}

// The canvas's first `rows` rows (the top screen: 192) against a PNG (base64),
// both as RGBA: the PNG's size, the bytes that differ and the first of them.
function comparePng(png, rows) {
  return (async () => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const off = new OffscreenCanvas(bitmap.width, bitmap.height);
    const octx = off.getContext('2d');
    octx.drawImage(bitmap, 0, 0);
    const want = octx.getImageData(0, 0, 256, rows).data;
    const got = document.getElementById('screens').getContext('2d').getImageData(0, 0, 256, rows).data;
    let differ = 0, first = -1;
    for (let i = 0; i < want.length; i++)
      if (want[i] !== got[i]) {
        differ++;
        if (first < 0) first = i;
      }
    return { size: `${bitmap.width}x${bitmap.height}`, differ, first };
  })();
}

const topScreen = () => Array.from(document.getElementById('screens').getContext('2d').getImageData(0, 0, 256, 192).data
  .filter((v, i) => i % 29 === 0)).join(',');
// The card's shot.bmp in base64, as the program's file system holds it, or null.
const readCard = () => {
  try {
    return window.base64(FS.readFile('/card/shot.bmp'));
  } catch (e) {
    return null;
  }
};
// The same from the card's record in IndexedDB itself, as IDBFS keeps it.
const readStore = () => new Promise((resolve) => {
  const request = indexedDB.open('/card');
  request.onerror = () => resolve(null);
  request.onsuccess = () => {
    const get = request.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/card/shot.bmp');
    get.onerror = () => resolve(null);
    get.onsuccess = () => {
      resolve(get.result ? window.base64(get.result.contents) : null);
    };
  };
});

async function checkViews(browser, base, views, work) {
  for (const name of VIEWS) {
    const view = views.get(name);
    if (!view) {
      check(false, `view ${name}`, `not in ${viewsFile}`);
      continue;
    }
    const png = fs.readFileSync(path.join(pcRun(path.join(work, name), view), 'top.png')).toString('base64');
    const context = await browser.createBrowserContext();
    const page = await open(context, address(base, { keys: view.keys, frames: view.frames, pace: 'off' }));
    const stopped = await waitFor(page, (n) => window.blockworld && blockworld.stopped === n, view.frames);
    const result = stopped ? await page.evaluate(comparePng, png, 192) : null;
    check(stopped && result.differ === 0, `view ${name}: the top screen after ${view.frames} passes equals the PC build's top.png`,
      !stopped ? `the page did not stop at pass ${view.frames} (${page.errors.join('; ')})`
        : result.differ ? `${result.differ} bytes differ, the first at pixel ${result.first >> 2}` : '');
    await context.close();
  }
}

async function checkCard(browser, base, views, work) {
  const view = views.get('start-card');
  const want = fs.readFileSync(path.join(pcRun(path.join(work, 'start'), view), 'card', 'shot.bmp')).toString('base64');
  const context = await browser.createBrowserContext();
  let page = await open(context, address(base, { keys: view.keys, frames: view.frames, pace: 'off' }));
  const stopped = await waitFor(page, (n) => window.blockworld && blockworld.stopped === n, view.frames);
  const synced = stopped && await waitFor(page, () => blockworld.card.syncs >= 1);
  check(stopped && (await page.evaluate(readCard)) === want, 'START saves a shot.bmp equal to the PC build\'s');
  check(synced && (await page.evaluate(() => blockworld.card.error)) === null &&
    (await page.evaluate(readStore)) === want, 'the saved shot.bmp is kept in IndexedDB');
  const listed = await page.$eval('#card-files', (el) => el.textContent);
  await page.evaluate(catchDownloads);
  await page.click('#card-files a');
  const file = await page.evaluate(lastDownload);
  check(listed.includes('shot.bmp (147,510 bytes)') && file.name === 'shot.bmp' && file.data === want,
    'the page lists the card\'s file and offers it as a download', listed);

  await page.goto(address(base, { frames: 5, pace: 'off' }));
  await waitFor(page, () => window.blockworld && blockworld.stopped === 5);
  check((await page.evaluate(readCard)) === want, 'after a reload the card still holds the same shot.bmp');
  await page.close();

  // A store that refuses the write: one line on the page, the demo goes on,
  // and the picture kept before is what a reload finds.
  const refuse = () => {
    IDBObjectStore.prototype.put = function () { throw new DOMException('the store is full', 'QuotaExceededError'); };
  };
  page = await open(context, address(base, { keys: '0-19 L\n25 START', frames: 90, pace: 'off' }), refuse);
  const went_on = await waitFor(page, () => window.blockworld && blockworld.stopped === 90);
  await waitFor(page, () => blockworld.card.syncs >= 1);
  const message = await page.$eval('#card-error', (el) => (el.hidden ? '' : el.textContent));
  check(went_on && message.includes('QuotaExceededError') && (await page.evaluate(readCard)) !== want,
    'a store that refuses the picture: one line on the page, the demo goes on', message);
  await page.close();
  page = await open(context, address(base, { frames: 5, pace: 'off' }));
  await waitFor(page, () => window.blockworld && blockworld.stopped === 5);
  check((await page.evaluate(readCard)) === want, 'after the refused save a reload finds the previous picture');
  await context.close();

  // A full store: IndexedDB aborts the write without a word to IDBFS; the page
  // gives up waiting, says so in one line, and the demo goes on.
  const full = await browser.createBrowserContext();
  const quota = async (p) => (await p.createCDPSession()).send('Storage.overrideQuotaForOrigin',
    { origin: new URL(base).origin, quotaSize: 1000 });
  page = await open(full, address(base, { keys: '5 START', frames: 600 }), null, quota);
  const answered = await waitFor(page, () => window.blockworld && blockworld.card.syncs >= 1, undefined, 15000);
  const line = await page.$eval('#card-error', (el) => (el.hidden ? '' : el.textContent));
  const going = await page.evaluate(() => blockworld.stopped === null && blockworld.blanks > 200);
  check(answered && line.includes('could not be kept') && going,
    'a full store: one line on the page after a few seconds, the demo goes on', line);
  await full.close();
}

// Frame rate and main-thread time with the camera turning (Q held: every frame drawn anew).
async function checkPacing(browser, base) {
  const context = await browser.createBrowserContext();
  const page = await open(context, base);
  await waitFor(page, () => window.blockworld && blockworld.blanks > 30);
  await page.keyboard.down('KeyQ');
  await sleep(500);
  const sample = () => ({ blanks: blockworld.blanks, t: performance.now() });
  const a = await page.evaluate(sample);
  await sleep(10000);
  const b = await page.evaluate(sample);
  const busy = await page.evaluate(() => blockworld.busy.slice());
  await page.keyboard.up('KeyQ');
  const rate = (b.blanks - a.blanks) * 1000 / (b.t - a.t);
  check(Math.abs(rate - BLANKS_PER_SECOND) / BLANKS_PER_SECOND < 0.01,
    'the frame rate over 10 s is within 1 % of 59.83', `${rate.toFixed(3)} frames a second`);
  busy.sort((x, y) => x - y);
  const median = busy[busy.length >> 1], p99 = busy[Math.floor(busy.length * 0.99)];
  check(median < 4, 'main-thread time a frame, the camera turning, under 4 ms',
    `median ${median.toFixed(2)} ms, 99th percentile ${p99.toFixed(2)} ms over ${busy.length} frames`);

  // A hidden tab pauses the demo; shown again, it goes on.
  const hide = (hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  };
  await page.evaluate(hide, true);
  await sleep(100);
  const paused = await page.evaluate(() => blockworld.blanks);
  await sleep(500);
  const still = await page.evaluate(() => blockworld.blanks);
  await page.evaluate(hide, false);
  await sleep(300);
  const resumed = await page.evaluate(() => blockworld.blanks);
  check(still === paused && resumed > still + 5, 'a hidden tab pauses the demo, shown again it goes on',
    `${still - paused} frames while hidden, ${resumed - still} in 0.3 s after`);
  await context.close();
}

// Each way of pressing a button moves the view: the top screen changes, and without it stays.
async function checkButtons(browser, base) {
  const fakePad = () => {
    window.pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0], timestamp: 0,
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
    navigator.getGamepads = () => [window.pad, null, null, null];
  };
  const context = await browser.createBrowserContext();
  const page = await open(context, base, fakePad);
  await waitFor(page, () => window.blockworld && blockworld.blanks > 10);
  const ways = [
    ['nothing pressed', async () => sleep(200), false],
    ['the keyboard\'s right arrow', async () => {
      await page.keyboard.down('ArrowRight');
      await sleep(200);
      await page.keyboard.up('ArrowRight');
    }, true],
    ['the keyboard\'s W (R: the camera turns)', async () => {
      await page.keyboard.down('KeyW');
      await sleep(200);
      await page.keyboard.up('KeyW');
    }, true],
    ['the gamepad\'s east button (A)', async () => {
      await page.evaluate(() => { window.pad.buttons[1].pressed = true; });
      await sleep(200);
      await page.evaluate(() => { window.pad.buttons[1].pressed = false; });
    }, true],
    ['the gamepad\'s left stick, up', async () => {
      await page.evaluate(() => { window.pad.axes[1] = -0.9; });
      await sleep(200);
      await page.evaluate(() => { window.pad.axes[1] = 0; });
    }, true],
    ['a tap on the on-screen DOWN button', async () => page.click('[data-button="DOWN"]'), true],
  ];
  for (const [what, press, moves] of ways) {
    await sleep(100);
    const before = await page.evaluate(topScreen);
    await press();
    await sleep(150);
    const after = await page.evaluate(topScreen);
    check((before !== after) === moves, `${what} ${moves ? 'moves' : 'leaves'} the view`);
  }
  await context.close();
}

// Both screens at the largest whole scale that fits, crisp; the PNG button
// and F12 give both screens as the canvas shows them.
async function checkScreens(browser, base) {
  const context = await browser.createBrowserContext();
  const page = await open(context, address(base, { frames: 30, pace: 'off' }), catchDownloads);   // a still picture
  await waitFor(page, () => window.blockworld && blockworld.stopped === 30);
  for (const [width, height] of [[800, 600], [1280, 1400], [2200, 1900]]) {
    await page.setViewport({ width, height });
    await sleep(100);
    const fit = await page.evaluate(() => {
      const rect = document.getElementById('screens').getBoundingClientRect();
      return { scale: rect.width / 256, tall: rect.height / 384, bottom: rect.bottom, right: rect.right,
        rendering: getComputedStyle(document.getElementById('screens')).imageRendering };
    });
    check(Number.isInteger(fit.scale) && fit.scale === fit.tall && (fit.scale === 1 ||
      (fit.bottom <= height && fit.right <= width)) && fit.rendering === 'pixelated',
      `both screens in a ${width} x ${height} window at a whole scale that fits, pixels crisp`,
      `scale ${fit.scale}, bottom at ${fit.bottom}, ${fit.rendering}`);
  }
  for (const [what, save] of [['the PNG button', () => page.$eval('#save-screens', (el) => el.click())],
    ['F12', () => page.keyboard.press('F12')]]) {
    const count = await page.evaluate(() => window.downloads.length);
    await save();
    if (!await waitFor(page, (n) => window.downloads.length > n, count, 5000)) {
      check(false, `${what} gives both screens as a PNG`, 'no download');
      continue;
    }
    const shot = await page.evaluate(lastDownload);
    const result = await page.evaluate(comparePng, shot.data, 384);
    check(shot.name === 'blockworld-screens.png' && result.size === '256x384' && result.differ === 0,
      `${what} gives both screens as a PNG, as the canvas shows them`, `${shot.name}, ${result.size}, ${result.differ} bytes differ`);
  }
  await context.close();
}

async function checkMessages(browser, base) {
  const context = await browser.createBrowserContext();
  let page = await open(context, address(base, { keys: '0 FOO' }));
  await waitFor(page, () => window.blockworld && blockworld.failed);
  let message = await page.$eval('#message', (el) => el.textContent);
  check(message.startsWith("keys:1: unknown button 'FOO'") && (await page.evaluate(() => blockworld.blanks)) === 0,
    'a bad key script: one line on the page, no frame run', message);
  await page.close();
  page = await open(context, address(base, { keys: '5 START', frames: 20, pace: 'off' }),
    () => Object.defineProperty(window, 'indexedDB', { value: undefined }));
  const ran = await waitFor(page, () => window.blockworld && blockworld.stopped === 20);
  message = await page.$eval('#card-error', (el) => el.textContent);
  const listed = await page.$eval('#card-files', (el) => el.textContent);
  check(ran && message.includes('keeps no storage') && listed.includes('shot.bmp'),
    'a browser without IndexedDB: one line on the page, the demo runs and saves for the session', message);
  await page.close();
  page = await open(context, base, () => { delete window.WebAssembly; });
  await waitFor(page, () => window.blockworld && blockworld.failed);
  message = await page.$eval('#message', (el) => el.textContent);
  check(message.includes('no WebAssembly'), 'a browser without WebAssembly: a clear message', message);
  await context.close();
}

async function main() {
  const wasm = fs.statSync(path.join(pageDir, 'blockworld.wasm')).size;
  const js = fs.statSync(path.join(pageDir, 'blockworld.js')).size;
  check(wasm + js < 1 << 20, 'blockworld.wasm and blockworld.js together under 1 MB', `${wasm} + ${js} bytes`);

  const chromium = chromiumPath();
  if (!chromium) fatal('chromium is missing (Debian: chromium; tools/install-deps.sh web)');
  let puppeteer;
  try {
    puppeteer = require('puppeteer-core');
  } catch (e) {
    fatal('puppeteer-core is missing (tools/install-deps.sh web installs it in tests/web)');
  }
  const { serve } = require(path.join(__dirname, '../../platform/web/serve.js'));
  const { server, url } = await serve(pageDir);
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'],
    protocolTimeout: 60000 });
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'blockworld-web-'));
  try {
    const views = readViews();
    await checkViews(browser, url, views, work);
    await checkCard(browser, url, views, work);
    await checkButtons(browser, url);
    await checkScreens(browser, url);
    await checkMessages(browser, url);
    await checkPacing(browser, url);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures ? `${failures} browser checks failed` : 'every browser check passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => fatal(`the browser tests stopped: ${e.message}`));
