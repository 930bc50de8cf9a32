// The built site as files: a .gz and a .br beside every file that
// compresses, each the same bytes unpacked, and a static server that serves
// them (http-server -g -b) sending them compressed; the service worker's list
// holding every file the page and its manifest name, each with its digest;
// the page's modules bundled as one.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { get } from 'node:http';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { httpServer, site } from './harness.mjs';

// The files the service worker keeps, with the SHA-256 of each, from its list.
const digests = JSON.parse(/const files = (\{[^}]*\});/.exec(readFileSync(join(site, 'sw.js'), 'utf8'))[1]);
const kept = Object.keys(digests).filter((f) => f !== './');

function fetchRaw(url, encoding) {
  return new Promise((resolve, reject) => {
    const request = get(url, { headers: { 'Accept-Encoding': encoding }, timeout: 20000 }, (res) => {
      const parts = [];
      res.on('data', (b) => parts.push(b));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    request.on('timeout', () => request.destroy(new Error(`${url}: no answer in 20 s`)));
    request.on('error', reject);
  });
}

describe('the site', () => {
  test('the service worker keeps the page\'s files, its one module, the manifest and its icons', () => {
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    // The page's modules come as one script, which fetches no other.
    const page = readFileSync(join(site, 'page.js'), 'utf8');
    assert.doesNotMatch(page, /^import |\bimport\(/m);
    assert.match(page, /^\/\/ keyboard\.js$/m);
    assert.doesNotMatch(readFileSync(join(site, 'index.html'), 'utf8'), /modulepreload/);
    for (const file of ['index.html', 'boot.js', 'page.js', 'viselica.js', 'viselica.wasm', 'xterm.js',
      'xterm.css', 'viselica.css', 'word.txt', 'dejavu-mono.woff2', 'manifest.webmanifest',
      ...manifest.icons.map((i) => i.src)]) {
      assert.ok(kept.includes(file), `${file} is not kept`);
    }
    for (const file of kept) assert.ok(existsSync(join(site, file)), `${file} is kept but not in the site`);
  });

  test('the service worker holds each file\'s SHA-256 as the site has it, the page\'s own for its folder', () => {
    const sha256 = (file) => createHash('sha256').update(readFileSync(join(site, file))).digest('hex');
    for (const file of kept) assert.equal(digests[file], sha256(file), file);
    assert.equal(digests['./'], sha256('index.html'));
  });

  test('the manifest\'s two screenshots, a phone\'s and a desktop\'s, of the sizes it gives', () => {
    const manifest = JSON.parse(readFileSync(join(site, 'manifest.webmanifest'), 'utf8'));
    // A JPEG's size, from its start-of-frame segment.
    const size = (bytes) => {
      for (let at = 2; at < bytes.length;) {
        const marker = bytes[at + 1];
        if (marker >= 0xc0 && marker <= 0xc3) return `${bytes.readUInt16BE(at + 7)}x${bytes.readUInt16BE(at + 5)}`;
        at += 2 + bytes.readUInt16BE(at + 2);
      }
      return null;
    };
    const shots = manifest.screenshots.map((s) => [s.form_factor, s.sizes, size(readFileSync(join(site, s.src)))]);
    assert.deepEqual(shots, [['narrow', '390x844', '390x844'], ['wide', '1280x800', '1280x800']]);
  });

  test('a .gz and a .br beside every file that compresses, the same bytes unpacked', () => {
    const compresses = [...kept, 'sw.js'].filter((f) => !/\.(woff2|png)$/.test(f));
    assert.ok(compresses.includes('viselica.wasm') && compresses.includes('xterm.js'));
    for (const file of compresses) {
      const bytes = readFileSync(join(site, file));
      assert.ok(gunzipSync(readFileSync(join(site, `${file}.gz`))).equals(bytes), `${file}.gz`);
      assert.ok(brotliDecompressSync(readFileSync(join(site, `${file}.br`))).equals(bytes), `${file}.br`);
    }
  });

  test('http-server -g -b sends them compressed, as the browser asks', async () => {
    const server = await httpServer(site);
    try {
      for (const file of ['index.html', 'xterm.js', 'viselica.wasm']) {
        const plain = readFileSync(join(site, file));
        const br = await fetchRaw(server.url + file, 'gzip, deflate, br');
        assert.equal(br.headers['content-encoding'], 'br', file);
        assert.ok(brotliDecompressSync(br.body).equals(plain), file);
        const gz = await fetchRaw(server.url + file, 'gzip');
        assert.equal(gz.headers['content-encoding'], 'gzip', file);
        assert.ok(gunzipSync(gz.body).equals(plain), file);
      }
    } finally {
      await server.close();
    }
  });
});
