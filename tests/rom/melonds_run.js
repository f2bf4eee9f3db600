// melonds_run.js: boots one ROM in melonDS (the libretro core in EmulatorJS's
// Emscripten build of RetroArch, package @emulatorjs/core-melonds) under Node,
// with no browser, runs a number of frames and writes the core's last frame as
// a PNG of 256 x 384 (top screen rows 0-191, bottom 192-383; each channel the
// 6-bit value widened as v << 2 | v >> 4).
// Usage: node melonds_run.js CORE_DIR ROM FRAMES OUT.png
//        node melonds_run.js CORE_DIR ROM --shots LIST
//   CORE_DIR holds melonds_libretro.js and melonds_libretro.wasm.
//   LIST has one line "FRAME OUT.png" a screenshot, frames in increasing
//   order: one boot writes them all. A screenshot takes the frame the core
//   last finished; taking it costs a frame or two of running, so frames less
//   than 4 apart may come too late (an error).
// Leaves out: sound, input (the test ROMs play their own key scripts), save
// files and card images (the core has no card driver: the ROM sees no card).
// Exits 1 with one line on stderr when the core does not start or a
// screenshot does not appear.
'use strict';
const fs = require('fs');
const path = require('path');

const usage = 'usage: node melonds_run.js CORE_DIR ROM FRAMES OUT.png | CORE_DIR ROM --shots LIST';
const [coreDir, romPath, framesText, outPath, ...rest] = process.argv.slice(2);
if (!coreDir || !romPath || !outPath || rest.length > 0) {
    console.error(usage);
    process.exit(2);
}
// The shots to take: [frame, path], frames increasing.
let shots;
if (framesText === '--shots') {
    let text;
    try {
        text = fs.readFileSync(outPath, 'utf8');
    } catch (e) {
        console.error(`melonds_run: ${outPath}: cannot read: ${e.code || e.message}`);
        process.exit(2);
    }
    shots = [];
    for (const [i, line] of text.split('\n').entries()) {
        if (line.trim() === '') continue;
        const m = /^\s*(\d+)\s+(\S.*?)\s*$/.exec(line);
        const frame = m ? Number(m[1]) : NaN;
        if (!m || !Number.isSafeInteger(frame) || frame < 1 || (shots.length && frame <= shots[shots.length - 1][0])) {
            console.error(`melonds_run: ${outPath}: line ${i + 1}: expected "FRAME OUT.png", frames from 1 and increasing`);
            process.exit(2);
        }
        shots.push([frame, m[2]]);
    }
    if (shots.length === 0) {
        console.error(`melonds_run: ${outPath}: no screenshot asked for`);
        process.exit(2);
    }
} else {
    const frames = Number(framesText);
    if (!Number.isInteger(frames) || frames < 1) {
        console.error(usage);
        process.exit(2);
    }
    shots = [[frames, outPath]];
}
const fail = (why) => {
    console.error(`melonds_run: ${path.basename(romPath)}: ${why}`);
    process.exit(1);
};

// RetroArch's own settings: no video, sound or input device, and screenshots
// of the core's frame (not of a GPU surface) written to /screenshot.png.
const retroarchCfg = [
    'video_driver = "null"', 'audio_driver = "null"', 'input_driver = "null"',
    'video_gpu_screenshot = "false"', 'screenshot_directory = "/"',
    'savestate_thumbnail_enable = "false"', 'auto_screenshot_filename = "false"',
].join('\n') + '\n';
// The core's options: a DS booted straight into the ROM (its own free BIOS
// replacement, no firmware), the two screens stacked with no gap, and no touch
// input (whose cursor the core would draw at the bottom screen's top left).
const coreOptions = [
    'melonds_console_mode = "DS"', 'melonds_boot_directly = "enabled"',
    'melonds_screen_layout = "Top/Bottom"', 'melonds_screen_gap = "0"',
    'melonds_touch_mode = "disabled"',
].join('\n') + '\n';

// The few page objects the web code touches. The browser-only ones (window,
// document) are set only once the module has loaded, or it takes the browser path.
const pending = [];
globalThis.requestAnimationFrame = (callback) => { pending.push(callback); return pending.length; };
globalThis.cancelAnimationFrame = () => {};
globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} };
const canvas = {
    width: 256, height: 384, style: {},
    getContext: () => null, addEventListener() {}, removeEventListener() {},
    getBoundingClientRect: () => ({ left: 0, top: 0, width: 256, height: 384 }),
};
const log = [];
const Module = {
    canvas,
    noInitialRun: true,
    print: (line) => log.push(line),
    printErr: (line) => log.push(line),
    wasmBinary: fs.readFileSync(path.join(coreDir, 'melonds_libretro.wasm')),
    callbacks: {
        setupCoreSettingFile: (file) => {
            Module.FS.mkdirTree(path.posix.dirname(file));
            Module.FS.writeFile(file, coreOptions);
        },
    },
};

async function main() {
    Object.defineProperty(globalThis, 'navigator',
        { value: { userAgent: 'node', languages: ['en'], language: 'en', getGamepads: () => [] }, configurable: true });
    const factory = require(path.resolve(coreDir, 'melonds_libretro.js'));
    const core = await factory(Module);
    const noop = () => {};
    const element = () => ({ style: {}, addEventListener: noop, removeEventListener: noop, appendChild: noop, setAttribute: noop });
    globalThis.document = {
        createElement: element, getElementById: () => null, querySelector: () => null,
        addEventListener: noop, removeEventListener: noop, body: element(), documentElement: element(),
    };
    globalThis.window = globalThis;
    globalThis.addEventListener = noop;
    globalThis.removeEventListener = noop;

    const FS = core.FS;
    FS.mkdirTree('/home/web_user/.config/retroarch');
    FS.writeFile('/home/web_user/.config/retroarch/retroarch.cfg', retroarchCfg);
    FS.writeFile('/rom.nds', fs.readFileSync(romPath));
    try {
        core.callMain(['-v', '/rom.nds']);
    } catch (e) {
        // Emscripten leaves main by throwing once the main loop is set up.
        if (!(e && (e.name === 'ExitStatus' || e === 'unwind'))) throw e;
    }

    // One pass of RetroArch's main loop a frame: run the callbacks it queued.
    const pass = () => {
        const callbacks = pending.splice(0);
        for (const callback of callbacks) callback(performance.now());
        return callbacks.length;
    };
    // A PNG is whole once it ends with its IEND chunk (length 0, "IEND", CRC).
    const IEND = Buffer.from([0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82]);
    const whole = () => {
        const shot = FS.analyzePath('/screenshot.png');
        if (!shot.exists || shot.object.usedBytes < IEND.length) return null;
        const data = Buffer.from(FS.readFile('/screenshot.png'));
        return data.subarray(data.length - IEND.length).equals(IEND) ? data : null;
    };
    const lastFrame = shots[shots.length - 1][0];
    const started = Date.now();
    const limit = Math.max(120000, 50 * lastFrame);
    let idle = 0;
    for (const [frame, out] of shots) {
        if (core._get_current_frame_count() > frame)
            fail(`the screenshot of frame ${frame} came too late (the core was at frame ${core._get_current_frame_count()})`);
        while (core._get_current_frame_count() < frame) {
            if (pass() === 0 && ++idle > 1000) fail('RetroArch stopped running frames');
            if (Date.now() - started > limit) fail(`no frame ${frame} after ${limit / 1000} s (at ${core._get_current_frame_count()})`);
        }
        if (FS.analyzePath('/screenshot.png').exists) FS.unlink('/screenshot.png');
        core._cmd_take_screenshot();
        let data = whole();
        for (let i = 0; !data && i < 600; i++) {
            pass();
            data = whole();
        }
        if (!data) fail(`no /screenshot.png of frame ${frame} after 600 passes; the core said: ${log.slice(-3).join(' | ')}`);
        fs.writeFileSync(out, data);
    }
}

main().then(() => process.exit(0), (e) => fail(`${e && e.message ? e.message : e}; the core said: ${log.slice(-3).join(' | ')}`));
