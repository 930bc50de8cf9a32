// A new build deployed over the old one file by file, as unpacking the
// site's zip over its folder does, in the engine VISELICA_ENGINE names: a
// staged server serves the old build, then each file of the new one in
// turn, sw.js first, and after every file the browser checks for an update.
// The page keeps one build whole all the while: the old one until every
// file of the new one is in place, then the new one.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const engine = h.engineName;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The built site's files by name, .gz and .br left out (the staged server
// sends every file plain).
function siteFiles() {
  const files = new Map();
  for (const name of readdirSync(h.site)) {
    if (!/\.(gz|br)$/.test(name)) files.set(name, readFileSync(join(h.site, name)));
  }
  return files;
}

// Another build: `changed` files with a line of their own added, and the
// sw.js the build writes for them, its digests and cache name new.
function nextBuild(old, changed, name) {
  const files = new Map(old);
  let sw = old.get('sw.js').toString('utf8');
  for (const file of changed) {
    const mark = file.endsWith('.html') ? `\n<!-- ${name} -->\n` : `\n/* ${name} */\n`;
    const bytes = Buffer.concat([old.get(file), Buffer.from(mark)]);
    files.set(file, bytes);
    const digest = sha256(bytes);
    sw = sw.replace(new RegExp(`"${file.replace(/\./g, '\\.')}": "[0-9a-f]{64}"`), `"${file}": "${digest}"`);
    if (file === 'index.html') sw = sw.replace(/"\.\/": "[0-9a-f]{64}"/, `"./": "${digest}"`);
  }
  sw = sw.replace(/const cacheName = '[^']*'/, `const cacheName = 'viselica-${name}'`);
  files.set('sw.js', Buffer.from(sw));
  return files;
}

describe(`a build deployed file by file, in ${engine}`, () => {
  let server, browser;
  const served = {};
  const stage = (file, bytes) => {
    const body = { type: h.types[extname(file)] || 'application/octet-stream', body: bytes };
    served[`${h.base}${file}`] = body;
    if (file === 'index.html') served[h.base] = body;
  };
  before(async () => {
    server = await h.serve(served);
    browser = await h.launchEngine(engine);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('the old build stays whole until every file of the new one is in place', async () => {
    const old = siteFiles();
    for (const [file, bytes] of old) stage(file, bytes);
    const next = nextBuild(old, ['page.js', 'index.html', 'viselica.css'], 'next');
    const oldCache = /const cacheName = '([^']*)'/.exec(old.get('sw.js').toString('utf8'))[1];
    // What each build's files hash to, by cache name.
    const digests = (files) => Object.fromEntries([...files].map(([f, b]) => [f, sha256(b)]));
    const builds = { [oldCache]: digests(old), 'viselica-next': digests(next) };

    const page = await browser.open(server.url);
    assert.equal(await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready.then(() => true),
      new Promise((resolve) => { setTimeout(() => resolve(false), 20000); }),
    ])), true, 'the service worker was never ready');

    // The browser's check for a new worker, to its end (the new one active,
    // or given up); then each cache the page has, with its files' digests.
    const checkAndLook = () => page.evaluate(async () => {
      const hex = (d) => Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => undefined);  // a failed install may reject it
      const worker = registration.installing || registration.waiting;
      if (worker) {
        await Promise.race([
          new Promise((resolve) => {
            const settled = () => { if (worker.state === 'activated' || worker.state === 'redundant') resolve(); };
            worker.addEventListener('statechange', settled);
            settled();
          }),
          new Promise((resolve, reject) => { setTimeout(() => reject(new Error(`the new worker still ${worker.state} after 20 s`)), 20000); }),
        ]);
      }
      const caches_ = {};
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        caches_[name] = {};
        for (const request of await cache.keys()) {
          const file = new URL(request.url).pathname.split('/').pop() || './';
          caches_[name][file] = hex(await crypto.subtle.digest('SHA-256', await (await cache.match(request)).arrayBuffer()));
        }
      }
      return caches_;
    });

    // A cache is one build whole: every file that build's worker keeps, its bytes of that build.
    const judge = (caches, step) => {
      const names = Object.keys(caches).filter((n) => n.startsWith('viselica-'));
      assert.equal(names.length, 1, `${step}: caches ${names}`);
      const build = builds[names[0]];
      assert.ok(build, `${step}: a cache of no build, ${names[0]}`);
      for (const [file, digest] of Object.entries(caches[names[0]])) {
        assert.equal(digest, file === './' ? build['index.html'] : build[file], `${step}: ${file} in ${names[0]}`);
      }
      assert.ok(Object.keys(caches[names[0]]).length >= 10, `${step}: ${Object.keys(caches[names[0]])}`);
      return names[0];
    };
    assert.equal(judge(await checkAndLook(), 'before'), oldCache);

    const order = ['sw.js', 'viselica.css', 'page.js', 'index.html'];
    for (const [i, file] of order.entries()) {
      stage(file, next.get(file));
      const kept = judge(await checkAndLook(), `with ${order.slice(0, i + 1)} deployed`);
      assert.equal(kept, i === order.length - 1 ? 'viselica-next' : oldCache, `with ${order.slice(0, i + 1)} deployed`);
    }
    // The new build plays, from its own cache.
    await page.reload();
    assert.match(await page.evaluate(() => fetch('page.js').then((r) => r.text())), /\/\* next \*\/\n$/);
    assert.deepEqual(await page.problems, []);
    await page.close();
  });
});
