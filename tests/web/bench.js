// bench.js: the whole frame's cost in the browser beside the native build's.
//
//   node tests/web/bench.js PAGE_DIR NATIVE_BENCH [RUNS]
//
// Browser: the page runs 600 passes unpaced with the camera turning a degree
// a pass (L held), so every frame is drawn anew; a frame's cost is the page's
// main-thread time from one blank wait to the next: the program's pass, the
// geometry, the raster, both screens composed, converted and put on the
// canvas. Native: BM_WholeFrame/turning:1 of NATIVE_BENCH (the same frame:
// the program's words, geometry, raster, both screens composed). The two
// alternate, RUNS times each (default 5); each side's figure is the median of
// its runs' medians.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require(path.join(__dirname, '../../platform/web/serve.js'));

const [pageDir, nativeBench, runsText = '5'] = process.argv.slice(2);
if (!nativeBench || !/^[1-9]\d*$/.test(runsText)) {
  console.error('usage: node tests/web/bench.js PAGE_DIR NATIVE_BENCH [RUNS]');
  process.exit(2);
}
const FRAMES = 600;
const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

async function browserRun(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const settings = new URLSearchParams({ keys: `0-${FRAMES - 1} L`, frames: FRAMES, pace: 'off' });
  await page.goto(`${url}?${settings}`);
  await page.waitForFunction((n) => window.blockworld && blockworld.stopped === n, { timeout: 60000 }, FRAMES);
  const { busy, present } = await page.evaluate(() => ({ busy: blockworld.busy, present: blockworld.present }));
  await context.close();
  return { frame: median(busy), present: median(present) };
}

function nativeRun() {
  const out = execFileSync(nativeBench, ['--benchmark_filter=^BM_WholeFrame/turning:1$', '--benchmark_format=json',
    '--benchmark_min_time=1'], { encoding: 'utf8' });
  const result = JSON.parse(out).benchmarks.find((b) => b.run_type === 'iteration');
  const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[result.time_unit];
  return result.real_time * scale;
}

async function main() {
  const chromium = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const { server, url } = await serve(pageDir);
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'] });
  const web = [], canvas = [], native = [];
  try {
    for (let run = 0; run < Number(runsText); run++) {
      const b = await browserRun(browser, url);
      web.push(b.frame);
      canvas.push(b.present);
      native.push(nativeRun());
    }
  } finally {
    await browser.close();
    server.close();
  }
  const w = median(web), n = median(native);
  const size = fs.statSync(path.join(pageDir, 'blockworld.wasm')).size + fs.statSync(path.join(pageDir, 'blockworld.js')).size;
  console.log(`whole frame, the camera turning (median of ${web.length} runs of ${FRAMES} frames):`);
  console.log(`  browser  ${w.toFixed(3)} ms   (of which putting both screens on the canvas ${median(canvas).toFixed(3)} ms)`);
  console.log(`  native   ${n.toFixed(3)} ms   (BM_WholeFrame/turning:1)`);
  console.log(`  browser / native: ${(w / n).toFixed(2)}; blockworld.wasm + blockworld.js: ${size} bytes`);
}

main().catch((e) => {
  console.error(`bench.js: ${e.message}`);
  process.exit(1);
});
