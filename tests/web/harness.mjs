// What the browser tests share: the built site served on loopback under a
// sub-path, headless Chromium driven by playwright-core, key presses as a
// ЙЦУКЕН keyboard sends them, the Linux build's output for the same game,
// and the three engines behind one small interface (Chromium, Firefox ESR
// over WebDriver BiDi, WebKitGTK through WebKitWebDriver under Xvfb).
// Every wait has a deadline; the server lives in this process and every
// browser, driver and display in a process group of its own, and all end
// with the test.

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

export const site = process.env.VISELICA_SITE;
export const linuxGame = process.env.VISELICA_LINUX_GAME;
if (!site || !existsSync(join(site, 'index.html'))) throw new Error(`no site in VISELICA_SITE (${site})`);

// The page lives under a sub-path, as it may on any host.
export const base = '/games/viselica/';

export const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.woff2': 'font/woff2', '.txt': 'text/plain',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png',
};

// A static server with no special headers. `extra` maps a path to a body
// (or to a status number, or to { type, body, headers }, or to a function
// that answers the request itself) for the lists a test gives by link, the
// files of another build and the pages a benchmark compares with; it is read
// at every request. close() ends every answer still going.
export async function serve(extra = {}) {
  const counts = new Map();
  const server = createServer((req, res) => {
    const address = new URL(req.url, 'http://x');
    const path = decodeURIComponent(address.pathname);
    counts.set(path, (counts.get(path) || 0) + 1);
    if (path === '/frame.html') {  // a page of ?src= in a frame of ?width= by ?height= pixels
      const q = address.searchParams;
      const quote = (t) => t.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><body style="margin:0;background:#333"><iframe src="${quote(q.get('src'))}" ` +
        `style="display:block;border:0;width:${Number(q.get('width'))}px;height:${Number(q.get('height'))}px"></iframe>`);
      return;
    }
    if (path in extra) {
      const body = extra[path];
      if (typeof body === 'function') { body(req, res); return; }
      if (typeof body === 'number') { res.writeHead(body); res.end(); return; }
      const page = typeof body === 'object' && !Buffer.isBuffer(body);
      res.writeHead(200, { 'Content-Type': page ? body.type : 'text/plain', ...(page && body.headers) });
      res.end(page ? body.body : body);
      return;
    }
    if (!path.startsWith(base)) { res.writeHead(404); res.end(); return; }
    let file = normalize(join(site, path.slice(base.length)));
    if (!file.startsWith(normalize(site))) { res.writeHead(403); res.end(); return; }
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}${base}`;
  return {
    url,
    origin: `http://127.0.0.1:${server.address().port}`,
    counts,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// Python's http.server over the parent of the site, so that the page lives
// under the sub-path /site/: a static server of someone else's, with no
// headers of ours. In a process group of its own, ended by close().
export async function pythonServer() {
  const child = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
    { cwd: join(site, '..'), stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  // SIGTERM, and SIGKILL for a server still there 5 s later.
  const close = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) { resolve(); return; }
    const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch { resolve(); } }, 5000);
    child.once('close', () => { clearTimeout(timer); resolve(); });
    try { process.kill(-child.pid, 'SIGTERM'); } catch { clearTimeout(timer); resolve(); }
  });
  try {
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('http.server did not start in 20 s')), 20000);
      let said = '';
      child.stdout.on('data', (b) => {
        said += b;
        const m = /port (\d+)/.exec(said);
        if (m) { clearTimeout(timer); resolve(Number(m[1])); }
      });
      child.stderr.resume();
      child.on('error', (e) => { clearTimeout(timer); reject(e); });
      child.on('close', () => { clearTimeout(timer); reject(new Error('http.server ended')); });
    });
    return { url: `http://127.0.0.1:${port}/site/`, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// http-server (from node_modules) serving `folder` with -g -b: the .gz or .br
// beside a file sent when the browser takes it. In a process group of its
// own, ended by close().
export async function httpServer(folder) {
  const child = spawn(process.execPath, [require.resolve('http-server/bin/http-server'), folder,
    '-a', '127.0.0.1', '-p', '0', '-g', '-b'], { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const close = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) { resolve(); return; }
    child.once('close', resolve);
    try { process.kill(-child.pid, 'SIGKILL'); } catch { resolve(); }
  });
  try {
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('http-server did not start in 30 s')), 30000);
      let said = '';
      child.stdout.on('data', (b) => {
        said += b;
        const m = /http:\/\/127\.0\.0\.1:(\d+)/.exec(said);
        if (m) { clearTimeout(timer); resolve(Number(m[1])); }
      });
      child.stderr.resume();
      child.on('error', (e) => { clearTimeout(timer); reject(e); });
      child.on('close', () => { clearTimeout(timer); reject(new Error('http-server ended')); });
    });
    return { url: `http://127.0.0.1:${port}/`, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// The first of `names` on PATH.
function onPath(names, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error(`no ${names[0]} on PATH (set ${variable})`);
}

// Debian's chromium, or the one VISELICA_CHROMIUM names.
export const chromiumPath = () => onPath(['chromium', 'chromium-browser', 'google-chrome'], 'VISELICA_CHROMIUM');

const chromiumOptions = () => ({
  executablePath: chromiumPath(),
  headless: true,
  // Its sandbox needs a user other than root.
  chromiumSandbox: !(process.getuid && process.getuid() === 0),
  timeout: 60000,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps',
    '--disable-features=Translate,MediaRouter,OptimizationHints'],
});

export async function launch() {
  return chromium.launch(chromiumOptions());
}

// A browser with a profile of its own, as a player's is (the contexts of
// launch() are private windows, where no app installs): its context, whose
// close() ends the browser and removes the profile.
export async function launchProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'viselica-profile-'));
  const context = await chromium.launchPersistentContext(dir, chromiumOptions());
  const close = context.close.bind(context);
  context.close = async () => {
    try { await close(); } finally { rmSync(dir, { recursive: true, force: true }); }
  };
  return context;
}

// Waits until `test` (run in the page, maybe async) is true; fails after
// `ms`. Polled from here: waitForFunction takes the promise an async test
// gives for its answer, and ends as soon as it settles, true or not.
export async function until(page, test, arg, ms = 20000) {
  await poll((fn, a) => page.evaluate(fn, a), test, arg, ms);
}

// Opens the page and waits for the first board.
export async function open(context, url) {
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.problems = problems;
  await page.goto(url, { waitUntil: 'load' });
  await waitForKeyWait(page, 0);
  return page;
}

// The number of key reads the page has waited for, as the frames show:
// every frame reaches the page right before a key wait.
export async function waitForKeyWait(page, previousLength) {
  await until(page, (n) => window.viselica && (window.viselica.output.length > n ||
    window.viselica.exitStatus !== null), previousLength);
}

// ---- keys ---------------------------------------------------------------------------

// The ЙЦУКЕН layout: the key each Cyrillic letter sits on.
const jcuken = 'йцукенгшщзхъфывапролджэячсмитьбюё';
const jcukenCodes = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO',
  'KeyP', 'BracketLeft', 'BracketRight', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ',
  'KeyK', 'KeyL', 'Semicolon', 'Quote', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM',
  'Comma', 'Period', 'Backquote'];

const named = {
  Enter: ['Enter', 13, '\r'], Escape: ['Escape', 27], Backspace: ['Backspace', 8], Tab: ['Tab', 9],
  ArrowLeft: ['ArrowLeft', 37], ArrowUp: ['ArrowUp', 38], ArrowRight: ['ArrowRight', 39],
  ArrowDown: ['ArrowDown', 40], Home: ['Home', 36], End: ['End', 35], PageUp: ['PageUp', 33],
  PageDown: ['PageDown', 34], Insert: ['Insert', 45], Delete: ['Delete', 46],
};
for (let n = 1; n <= 12; n++) named[`F${n}`] = [`F${n}`, 111 + n];

// The code, key and virtual key code of `key`: a character or a key's name.
function describe(key) {
  if (named[key]) {
    const [code, vk, text] = named[key];
    return { code, key, vk, text };
  }
  const lower = key.toLowerCase();
  const at = jcuken.indexOf(lower);
  if (at >= 0) {
    const code = jcukenCodes[at];
    return { code, key, vk: code.startsWith('Key') ? code.charCodeAt(3) : 0xBA, text: key };
  }
  if (/^[a-z]$/i.test(key)) {
    return { code: `Key${key.toUpperCase()}`, key, vk: key.toUpperCase().charCodeAt(0), text: key };
  }
  if (/^[0-9]$/.test(key)) return { code: `Digit${key}`, key, vk: key.charCodeAt(0), text: key };
  if (key === ' ') return { code: 'Space', key, vk: 32, text: key };
  throw new Error(`no key for ${JSON.stringify(key)}`);
}

// Presses one key as a keyboard does, through the browser's input pipeline:
// `mods` holds 'Alt', 'Control', 'Shift'. With a modifier but Shift no text
// is typed, as on a real keyboard.
export async function press(page, key, mods = []) {
  const cdp = page.cdp || (page.cdp = await page.context().newCDPSession(page));
  const d = describe(key);
  const modifiers = (mods.includes('Alt') ? 1 : 0) | (mods.includes('Control') ? 2 : 0) |
    (mods.includes('Shift') ? 8 : 0);
  const typing = d.text !== undefined && !mods.includes('Alt') && !mods.includes('Control');
  await cdp.send('Input.dispatchKeyEvent', {
    type: typing ? 'keyDown' : 'rawKeyDown', modifiers, key: d.key, code: d.code,
    windowsVirtualKeyCode: d.vk, ...(typing ? { text: d.text, unmodifiedText: d.text } : {}),
  });
  await cdp.send('Input.dispatchKeyEvent', {
    type: 'keyUp', modifiers, key: d.key, code: d.code, windowsVirtualKeyCode: d.vk,
  });
}

// ---- the Linux build -----------------------------------------------------------------

// What the Linux game writes to a redirected stdout, given `list` as its
// word.txt and `keys` on standard input; its exit status.
export function linux(list, keys) {
  if (!linuxGame || !existsSync(linuxGame)) throw new Error(`no Linux game in VISELICA_LINUX_GAME (${linuxGame})`);
  const dir = mkdtempSync(join(tmpdir(), 'viselica-web-'));
  writeFileSync(join(dir, 'word.txt'), list);
  return new Promise((resolve, reject) => {
    const child = spawn(linuxGame, [], { cwd: dir, stdio: ['pipe', 'pipe', 'pipe'], detached: true });
    const out = [];
    const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} }, 20000);
    child.stdout.on('data', (b) => out.push(b));
    child.stderr.resume();
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(timer);
      rmSync(dir, { recursive: true, force: true });
      resolve({ output: Buffer.concat(out), status });
    });
    child.stdin.on('error', () => {});
    child.stdin.end(Buffer.from(keys, 'latin1'));
  });
}

// The page's output with its clears taken out.
export function withoutClears(bytes) {
  return Buffer.from(Buffer.from(bytes).toString('latin1').split('\x1b[H\x1b[2J').join(''), 'latin1');
}

// CP866 bytes of a text (the test lists and keys).
const cp866 = new TextDecoder('ibm866');
const upper = [...cp866.decode(Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i))];
export function toCp866(text) {
  return Buffer.from([...text].map((ch) => {
    const at = upper.indexOf(ch);
    if (at >= 0) return 0x80 + at;
    if (ch.charCodeAt(0) < 0x80) return ch.charCodeAt(0);
    throw new Error(`not in CP866: ${ch}`);
  }));
}

// ---- the three engines ----------------------------------------------------------------
//
// launchEngine(name) gives { name, version, open(url, options), close() };
// open gives a page with evaluate(fn, arg), press(key, mods), until(fn,
// arg, ms) and close(). options: { width, height } for the window's inner
// size (a phone's with touch: true, in Chromium alone), board: false for a
// page that shows no board.

export const engineName = process.env.VISELICA_ENGINE || 'chromium';

// What an engine's driver cannot deliver as a keyboard would; a test that
// needs it says so by name, and checks that the driver still cannot.
export const cannot = {
  chromium: {},
  firefox: {
    code: 'WebDriver BiDi key actions carry no physical key: a Cyrillic letter comes with code "", ' +
      'so Alt or Ctrl with it has no place on the keyboard',
    paste: 'a paste event made in the page carries no text (Firefox copies its clipboardData empty), ' +
      'and the driver\'s Ctrl+V reaches no clipboard',
  },
  webkit: {
    code: 'WebKitWebDriver sends a Cyrillic letter with Alt or Ctrl as key and code "Unidentified"',
  },
};

// A process in a group of its own, ended (SIGTERM, then SIGKILL 5 s later) by stop().
function spawnGroup(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, ...options });
  child.on('error', () => {});
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) { resolve(); return; }
    const timer = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} }, 5000);
    child.once('close', () => { clearTimeout(timer); resolve(); });
    try { process.kill(-child.pid, 'SIGTERM'); } catch { clearTimeout(timer); resolve(); }
  });
  // Should the test itself end first.
  const kill = () => { try { process.kill(-child.pid, 'SIGKILL'); } catch {} };
  process.once('exit', kill);
  return { child, stop: () => stop().finally(() => process.removeListener('exit', kill)) };
}

// Resolves with the first match of `pattern` in what `stream` says, within `ms`.
function said(stream, pattern, ms, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: nothing in ${ms / 1000} s (${text})`)), ms);
    stream.on('data', (b) => {
      text += b;
      const m = pattern.exec(text);
      if (m) { clearTimeout(timer); resolve(m); }
    });
    stream.on('end', () => { clearTimeout(timer); reject(new Error(`${what}: ended (${text})`)); });
  });
}

// Polls `test` in the page every 20 ms until it is true; fails after `ms`.
// A page on its way to the next one may not answer: that is a "not yet".
async function poll(evaluate, test, arg, ms) {
  const deadline = Date.now() + ms;
  let last = null;
  for (;;) {
    try {
      if (await evaluate(test, arg)) return;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`not so within ${ms / 1000} s: ${test}${last ? ` (${last.message})` : ''}`);
    await new Promise((resolve) => { setTimeout(resolve, 20); });
  }
}

const boardShown = () => window.viselica && (window.viselica.output.length > 0 || window.viselica.exitStatus !== null);

// Chromium's profile with site data blocked, as its cookie setting "block"
// leaves it: a folder whose close() removes it.
function blockedProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'viselica-profile-'));
  mkdirSync(join(dir, 'Default'));
  writeFileSync(join(dir, 'Default', 'Preferences'),
    JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
  return dir;
}

async function chromiumEngine(settings) {
  // Blocked site data lives in a profile: its pages share the one context.
  const dir = settings.profile && settings.profile();
  let persistent = null;
  let browser;
  try {
    persistent = dir ? await chromium.launchPersistentContext(dir, chromiumOptions()) : null;
    browser = persistent ? persistent.browser() : await launch();
  } catch (e) {
    if (dir) rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  return {
    name: 'chromium',
    version: persistent ? await persistent.pages()[0].evaluate(() => navigator.userAgent.match(/Chrome\/([\d.]+)/)[1]) : browser.version(),
    async open(url, options = {}) {
      const context = persistent || await browser.newContext({
        ...(options.width ? { viewport: { width: options.width, height: options.height } } : {}),
        ...(options.touch ? { isMobile: true, hasTouch: true, deviceScaleFactor: 2 } : {}),
      });
      const page = await context.newPage();
      page.setDefaultTimeout(20000);
      const problems = [];
      page.on('pageerror', (e) => problems.push(String(e)));
      await page.goto(url, { waitUntil: 'load' });
      const it = {
        problems,
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        press: (key, mods) => press(page, key, mods),
        until: (fn, arg, ms = 20000) => until(page, fn, arg, ms),
        reload: async () => { await page.reload(); await it.until(boardShown); },
        close: () => (persistent ? page.close() : context.close()),
      };
      if (options.board !== false) await it.until(boardShown);
      return it;
    },
    close: async () => {
      try {
        await (persistent || browser).close();
      } finally {
        if (dir) rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

async function firefoxEngine(settings) {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: onPath(['firefox-esr', 'firefox'], 'VISELICA_FIREFOX'),
    headless: true,
    timeout: 60000,
    protocolTimeout: 60000,
    ...(settings.prefs ? { extraPrefsFirefox: settings.prefs } : {}),
  });
  // puppeteer presses a key by its name, modifiers held down around it.
  const mod = { Alt: 'Alt', Control: 'Control', Shift: 'Shift' };
  return {
    name: 'firefox',
    version: await browser.version(),
    async open(url, options = {}) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      page.setDefaultTimeout(20000);
      // Errors the page leaves unhandled, as the page itself sees them:
      // Firefox's driver also reports the rejections the page handles (the
      // end of each run of the game is one, emscripten's ExitStatus).
      await page.evaluateOnNewDocument(() => {
        window.unhandled = [];
        const judge = (e, what) => setTimeout(() => { if (!e.defaultPrevented) window.unhandled.push(String(what)); });
        window.addEventListener('error', (e) => judge(e, e.error || e.message), true);
        window.addEventListener('unhandledrejection', (e) => judge(e, e.reason), true);
      });
      if (options.width) await page.setViewport({ width: options.width, height: options.height });
      await page.goto(url, { waitUntil: 'load' });
      const it = {
        get problems() { return page.evaluate(() => window.unhandled); },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        async press(key, mods = []) {
          for (const m of mods) await page.keyboard.down(mod[m]);
          await page.keyboard.press(key);
          for (const m of [...mods].reverse()) await page.keyboard.up(mod[m]);
        },
        until: (fn, arg, ms = 20000) => poll(it.evaluate, fn, arg, ms),
        reload: async () => { await page.reload(); await it.until(boardShown); },
        close: () => context.close(),
      };
      if (options.board !== false) await it.until(boardShown);
      return it;
    },
    close: () => browser.close(),
  };
}

// WebKitGTK: MiniBrowser started by WebKitWebDriver on an Xvfb display of
// its own, driven by selenium-webdriver. MiniBrowser's window has a toolbar
// and a least width, so a page at a given size is shown in a frame of that
// size, the test's scripts and keys going to the frame.
async function webkitEngine(settings) {
  const { Builder, Key } = require('selenium-webdriver');
  const xvfb = spawnGroup('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  xvfb.child.stderr.resume();
  let driverProcess = null;
  let session = null;
  const end = async () => {
    if (session) await Promise.race([session.quit().catch(() => {}), new Promise((r) => { setTimeout(r, 10000); })]);
    await driverProcess?.stop();
    await xvfb.stop();
  };
  try {
    const display = (await said(xvfb.child.stdio[3], /^(\d+)\n/, 30000, 'Xvfb'))[1];
    // A free port, taken by the driver right after.
    const port = await new Promise((resolve, reject) => {
      const probe = createServer();
      probe.on('error', reject);
      probe.listen(0, '127.0.0.1', () => { const p = probe.address().port; probe.close(() => resolve(p)); });
    });
    driverProcess = spawnGroup('WebKitWebDriver', [`--port=${port}`],
      { env: { ...process.env, DISPLAY: `:${display}` }, stdio: ['ignore', 'pipe', 'pipe'] });
    driverProcess.child.stderr.resume();
    driverProcess.child.stdout.resume();
    // It says nothing when ready: its port answers.
    const deadline = Date.now() + 30000;
    for (;;) {
      const open = await new Promise((resolve) => {
        const socket = connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
        socket.on('error', () => resolve(false));
      });
      if (open) break;
      if (driverProcess.child.exitCode !== null || Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await new Promise((resolve) => { setTimeout(resolve, 50); });
    }
    session = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: process.env.VISELICA_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        args: ['--automation', ...(settings.args || [])],
      },
    }).build();
    await session.manage().setTimeouts({ script: 20000, pageLoad: 30000 });
  } catch (e) {
    await end();
    throw e;
  }
  const version = (await session.getCapabilities()).get('browserVersion');
  const keys = {
    Enter: Key.ENTER, Escape: Key.ESCAPE, Backspace: Key.BACK_SPACE, Tab: Key.TAB,
    ArrowLeft: Key.ARROW_LEFT, ArrowUp: Key.ARROW_UP, ArrowRight: Key.ARROW_RIGHT, ArrowDown: Key.ARROW_DOWN,
    Home: Key.HOME, End: Key.END, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Insert: Key.INSERT,
    Delete: Key.DELETE, Alt: Key.ALT, Control: Key.CONTROL, Shift: Key.SHIFT,
  };
  for (let n = 1; n <= 12; n++) keys[`F${n}`] = Key[`F${n}`];
  // One page at a time: the session's window.
  return {
    name: 'webkit',
    version,
    async open(url, options = {}) {
      await session.switchTo().defaultContent();
      if (options.width) {
        await session.manage().window().setRect({ x: 0, y: 0, width: options.width + 200, height: options.height + 200 });
        const frame = new URL('/frame.html', url);
        frame.search = new URLSearchParams({ src: url, width: options.width, height: options.height });
        await session.get(frame.href);
        await session.switchTo().frame(0);
      } else {
        await session.get(url);
      }
      const evaluate = (fn, arg) => session.executeScript(`return (${fn}).apply(null, arguments)`, arg);
      // Errors the page leaves unhandled from here on (the driver reports none).
      const record = () => evaluate(() => {
        window.unhandled = [];
        const judge = (e, what) => setTimeout(() => { if (!e.defaultPrevented) window.unhandled.push(String(what)); });
        window.addEventListener('error', (e) => judge(e, e.error || e.message), true);
        window.addEventListener('unhandledrejection', (e) => judge(e, e.reason), true);
      });
      await record();
      const it = {
        get problems() { return evaluate(() => window.unhandled); },
        evaluate,
        async press(key, mods = []) {
          let actions = session.actions();
          for (const m of mods) actions = actions.keyDown(keys[m]);
          actions = actions.sendKeys(keys[key] || key);
          for (const m of [...mods].reverse()) actions = actions.keyUp(keys[m]);
          await actions.perform();
        },
        until: (fn, arg, ms = 20000) => poll(evaluate, fn, arg, ms),
        reload: async () => {
          await evaluate(() => { location.reload(); });
          // The old page's state goes with it: wait for the new one's board.
          await poll(evaluate, () => window.unhandled === undefined && document.readyState === 'complete', undefined, 20000);
          await record();
          await it.until(boardShown);
        },
        close: async () => {
          await session.switchTo().defaultContent();
          await session.get('about:blank');
        },
      };
      if (options.board !== false) await it.until(boardShown);
      return it;
    },
    close: end,
  };
}

// Each engine's own settings that keep a page from storing its data, by
// name, as launchEngine takes them: all of it (no localStorage, no
// IndexedDB, no service worker), or localStorage alone (keepsLists: the
// page's IndexedDB still works).
export const siteDataBlocked = {
  chromium: { 'the cookie setting "block"': { profile: blockedProfile } },
  firefox: {
    'network.cookie.cookieBehavior = 2': { prefs: { 'network.cookie.cookieBehavior': 2 } },
    'dom.storage.enabled = false': { prefs: { 'dom.storage.enabled': false }, keepsLists: true },
  },
  webkit: {
    'local storage off, cookies never': {
      args: ['--enable-html5-local-storage=false', '--cookies-policy=never'], keepsLists: true,
    },
  },
};

// `settings`: one of siteDataBlocked's, or none for the engine as it comes.
export function launchEngine(name = engineName, settings = {}) {
  const engines = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine };
  if (!engines[name]) throw new Error(`no engine ${name}`);
  return engines[name](settings);
}
