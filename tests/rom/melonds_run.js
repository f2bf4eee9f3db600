// melonds_run.js: boots one ROM in melonDS (the libretro core in EmulatorJS's
// Emscripten build of RetroArch, package @emulatorjs/core-melonds) under Node,
// with no browser, runs a number of frames and writes the core's last frame as
// a PNG of 256 x 384 (top screen rows 0-191, bottom 192-383; each channel the
// 6-bit value widened as v << 2 | v >> 4).
// Usage: node melonds_run.js CORE_DIR ROM FRAMES OUT.png
//   CORE_DIR holds melonds_libretro.js and melonds_libretro.wasm.
// Leaves out: sound, input (the test ROMs play their own key scripts), save
// files and card images (the core has no card driver: the ROM sees no card).
// Exits 1 with one line on stderr when the core does not start or no
// screenshot appears.
'use strict';
const fs = require('fs');
const path = require('path');

const [coreDir, romPath, framesText, outPath] = process.argv.slice(2);
const frames = Number(framesText);
if (!coreDir || !romPath || !outPath || !Number.isInteger(frames) || frames < 1) {
    console.error('usage: node melonds_run.js CORE_DIR ROM FRAMES OUT.png');
    process.exit(2);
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
    const started = Date.now();
    let idle = 0;
    while (core._get_current_frame_count() < frames) {
        if (pass() === 0 && ++idle > 1000) fail('RetroArch stopped running frames');
        if (Date.now() - started > 120000) fail(`no frame ${frames} after 120 s (at ${core._get_current_frame_count()})`);
    }
    core._cmd_take_screenshot();
    for (let i = 0; i < 600; i++) {
        pass();
        const shot = FS.analyzePath('/screenshot.png');
        if (shot.exists && shot.object.usedBytes > 0) {
            // Let the writer finish before reading the whole file.
            for (let j = 0; j < 4; j++) pass();
            fs.writeFileSync(outPath, FS.readFile('/screenshot.png'));
            return;
        }
    }
    fail(`no /screenshot.png after 600 passes; the core said: ${log.slice(-3).join(' | ')}`);
}

main().then(() => process.exit(0), (e) => fail(`${e && e.message ? e.message : e}; the core said: ${log.slice(-3).join(' | ')}`));
