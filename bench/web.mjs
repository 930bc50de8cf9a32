// The web page's figures, each against a floor measured in the same browser
// run (headless Chromium on loopback):
//   load   navigation to the first board painted, against a page that only
//          loads the same terminal and font and writes the same frame (goal <= 1.3x)
//   key    a key press to the next board painted, against that page echoing a
//          frame of the same size per key (goal <= 1.2x)
//   bytes  what loading the page sends, gzip -9, file by file (goal <= 256 KiB)
//   memory the game's heap and wasm memory after 10,000 games, against after 10
//
//   node bench/web.mjs [runs]        (the site built by the web-bench preset, whose page
//                                     has the heap probe: build/web-bench/site, or VISELICA_SITE)
// `runs` loads of each page (default 15), taken in pairs, a fresh browser
// context for every load, so that nothing comes from a cache. The load goal
// is judged on the median of the pairs' ratios, as the two loads of a pair
// meet the same load on the machine; the main thread's busy time up to the
// paint (Chromium's TaskDuration), which waits for no other process, is
// given beside. Keys: medians of 60.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
process.env.VISELICA_SITE ||= join(root, 'build/web-bench/site');
const h = await import(join(root, 'tests/web/harness.mjs'));
const runs = Number(process.argv[2] || 15);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const koshka = h.toCp866('кошка\n');

// The floor: the terminal alone, with the page's font and sizes, writing
// `frame` once at load and again at every key.
const floorPage = (frame) => `<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>floor</title><link rel="icon" href="data:,">
<link rel="preload" href="dejavu-mono.woff2" as="font" type="font/woff2" crossorigin>
<link rel="stylesheet" href="xterm.css"><link rel="stylesheet" href="viselica.css"></head>
<body><section id="screen"><div id="terminal"></div></section><script src="xterm.js"></script><script>
(async () => {
  const frame = Uint8Array.from(atob('${Buffer.from(frame).toString('base64')}'), (c) => c.charCodeAt(0));
  const text = new TextDecoder('ibm866').decode(frame);
  const font = '"Viselica Mono", "DejaVu Sans Mono", monospace';
  await document.fonts.load('16px ' + font);
  const terminal = new Terminal({ cols: 40, rows: 13, fontFamily: font, fontSize: 28, lineHeight: 1,
    scrollback: 0, cursorBlink: false, theme: { background: '#000000', foreground: '#c0c0c0' } });
  terminal.open(document.getElementById('terminal'));
  const output = [];
  window.viselica = { output, exitStatus: null, terminal };
  const show = () => { for (const b of frame) output.push(b); terminal.write(text); };
  window.addEventListener('keydown', (e) => { e.preventDefault(); show(); }, true);
  show();
})();
</script></body></html>`;

// Measures in either page, the same way: a frame counts as painted at the
// animation frame after the terminal has taken it in.
const probe = () => {
  window.bench = { painted: null, keys: [] };
  let seen = 0;
  let pressed = null;
  window.addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
  const tick = () => {
    const v = window.viselica;
    if (v && v.terminal && v.output.length > seen) {
      seen = v.output.length;
      const key = pressed;
      pressed = null;
      v.terminal.write('', () => requestAnimationFrame(() => {
        const now = performance.now();
        if (window.bench.painted === null) window.bench.painted = now;
        else if (key !== null) window.bench.keys.push(now - key);
      }));
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};

async function firstFrame(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await h.open(context, url);
  const frame = await page.evaluate(() => Array.from(window.viselica.output));
  await context.close();
  return frame;
}

async function load(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(probe);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(url);
  await h.until(page, () => window.bench.painted !== null);
  const painted = await page.evaluate(() => window.bench.painted);
  const { metrics } = await cdp.send('Performance.getMetrics');
  const busy = 1000 * metrics.find((m) => m.name === 'TaskDuration').value;
  return { context, page, painted, busy };
}

async function keys(page, count) {
  for (let i = 0; i < count; i++) {
    await h.press(page, 'к');
    await h.until(page, (n) => window.bench.keys.length > n, i);
  }
  return page.evaluate(() => window.bench.keys);
}

// The heap and wasm memory once `games` games are played (each a win with
// the one key к, then 1 for the next), taken while the last end screen waits
// for its key.
async function memoryAfter(browser, server, games) {
  const context = await browser.newContext();
  const page = await h.open(context, `${server.url}?words=/lists/k.txt`);
  const endScreen = [...h.toCp866('3 - Выход из программы')];
  await page.evaluate((n) => {
    const key = (k, code) => document.body.dispatchEvent(
      new KeyboardEvent('keydown', { key: k, code, bubbles: true, cancelable: true }));
    for (let i = 1; i < n; i++) { key('к', 'KeyR'); key('1', 'Digit1'); }
    key('к', 'KeyR');
  }, games);
  // Typed ahead, the keys are all read before the page runs anything else.
  await h.until(page, (end) => {
    const out = window.viselica.output;
    return end.every((b, i) => out[out.length - end.length + i] === b);
  }, endScreen, 240000);
  const memory = await page.evaluate(() => window.viselica.memory());
  if (memory.heap === null) {
    throw new Error('the page has no heap probe: build it with the web-bench preset');
  }
  const wins = await page.evaluate(() => new TextDecoder('ibm866').decode(
    Uint8Array.from(window.viselica.output)).split('Вы выиграли.').length - 1);
  if (wins !== games) throw new Error(`${wins} games won of ${games}`);
  await context.close();
  return memory;
}

const server = await h.serve({
  '/lists/koshka.txt': koshka,
  '/lists/k.txt': h.toCp866('к\n'),
});
const browser = await h.launch();
const results = {};
try {
  const game = `${server.url}?words=/lists/koshka.txt`;
  const frame = await firstFrame(browser, game);
  const floorPath = `${h.base}floor.html`;
  // The floor page is served like the site's own files.
  const extra = { type: 'text/html; charset=utf-8', body: floorPage(frame) };
  const floorServer = await h.serve({ [floorPath]: extra, '/lists/koshka.txt': koshka });
  const floorUrl = `${floorServer.url}floor.html`;

  const loads = { game: [], floor: [] };
  const busy = { game: [], floor: [] };
  const ratios = [];
  const keyTimes = { game: [], floor: [] };
  for (let i = 0; i < runs; i++) {
    for (const [name, url] of [['game', game], ['floor', floorUrl]]) {
      const run = await load(browser, url);
      loads[name].push(run.painted);
      busy[name].push(run.busy);
      if (i === 0) keyTimes[name] = await keys(run.page, 60);
      await run.context.close();
    }
    ratios.push(loads.game[i] / loads.floor[i]);
  }
  await floorServer.close();
  results.load = {
    game_ms: median(loads.game), floor_ms: median(loads.floor), ratio: median(ratios),
    game_busy_ms: median(busy.game), floor_busy_ms: median(busy.floor), runs: loads, busy,
  };
  results.load.busy_ratio = results.load.game_busy_ms / results.load.floor_busy_ms;
  results.key = { game_ms: median(keyTimes.game), floor_ms: median(keyTimes.floor) };
  results.key.ratio = results.key.game_ms / results.key.floor_ms;

  // The bytes of every file a load asks for, gzip -9.
  const counts = new Map();
  const counting = await h.serve({ '/lists/koshka.txt': koshka });
  const context = await browser.newContext();
  const page = await h.open(context, `${counting.url}?words=/lists/koshka.txt`);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.close();
  for (const [path, n] of counting.counts) counts.set(path, n);
  await counting.close();
  const files = {};
  let total = 0;
  // The .gz and .br beside a file are the same bytes, sent in its place.
  for (const name of readdirSync(h.site).filter((f) => !/\.(gz|br)$/.test(f)).sort()) {
    const gz = gzipSync(readFileSync(join(h.site, name)), { level: 9 }).length;
    const loaded = counts.has(`${h.base}${name}`);
    files[name] = { gzip: gz, loaded };
    if (loaded) total += gz;
  }
  results.bytes = { files, total_gzip: total, total_kib: total / 1024 };

  const few = await memoryAfter(browser, server, 10);
  const many = await memoryAfter(browser, server, 10000);
  results.memory = { after_10: few, after_10000: many };
} finally {
  await browser.close();
  await server.close();
}

const r = results;
console.log(`load to first board: ${r.load.game_ms.toFixed(0)} ms, floor ${r.load.floor_ms.toFixed(0)} ms (medians); ` +
  `pairs ${r.load.ratio.toFixed(2)}x (goal <= 1.3x); main thread busy ${r.load.game_busy_ms.toFixed(0)} and ` +
  `${r.load.floor_busy_ms.toFixed(0)} ms: ${r.load.busy_ratio.toFixed(2)}x`);
console.log(`key to next board:   ${r.key.game_ms.toFixed(1)} ms, floor ${r.key.floor_ms.toFixed(1)} ms: ${r.key.ratio.toFixed(2)}x (goal <= 1.2x)`);
console.log(`bytes to load, gzip: ${r.bytes.total_kib.toFixed(1)} KiB (goal <= 256 KiB)`);
for (const [name, f] of Object.entries(r.bytes.files))
  console.log(`  ${name.padEnd(20)} ${String(f.gzip).padStart(7)}${f.loaded ? '' : '  (not loaded by the page)'}`);
console.log(`memory after 10 games:     heap ${r.memory.after_10.heap} B, wasm ${r.memory.after_10.wasm} B`);
console.log(`memory after 10,000 games: heap ${r.memory.after_10000.heap} B, wasm ${r.memory.after_10000.wasm} B`);
writeFileSync(join(h.site, '..', 'bench-web.json'), `${JSON.stringify(r, null, 2)}\n`);
const ok = r.load.ratio <= 1.3 && r.key.ratio <= 1.2 && r.bytes.total_kib <= 256 &&
  r.memory.after_10.heap === r.memory.after_10000.heap && r.memory.after_10.wasm === r.memory.after_10000.wasm;
console.log(ok ? 'all goals met' : 'a goal is missed');
process.exitCode = ok ? 0 : 1;
