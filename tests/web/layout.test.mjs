// The page's layout at phone and desktop sizes: letters large enough on a
// phone, the board and the on-screen keyboard in view together, no sideways
// scroll, nothing moving on load, the policy the page keeps, a long word
// widening the terminal before it is drawn, and the page installable as an
// app. Pictures of each size are kept in the build tree.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const phone = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const sizes = [
  { width: 390, height: 844, ...phone },
  { width: 844, height: 390, ...phone },
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
];

// Recorded from the first script on: layout shifts and policy violations.
function watch() {
  window.watched = { shift: 0, violations: [] };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.watched.shift += entry.value;
  }).observe({ type: 'layout-shift', buffered: true });
  document.addEventListener('securitypolicyviolation',
    (e) => window.watched.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
}

// Where things are, in CSS pixels.
const measure = (page) => page.evaluate(async () => {
  await new Promise((done) => window.viselica.terminal.write('', done));
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  const box = (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width };
  };
  const terminal = window.viselica.terminal;
  const buffer = terminal.buffer.active;
  const lines = [];
  for (let y = 0; y < buffer.length; y++) lines.push(buffer.getLine(y).translateToString(true));
  // The last row the board uses: its prompt.
  const rowHeight = box('.xterm-screen').bottom - box('.xterm-screen').top;
  return {
    cols: terminal.cols,
    rows: terminal.rows,
    fontSize: terminal.options.fontSize,
    drawnSize: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
    cellWidth: box('.xterm-screen').width / terminal.cols,
    screen: box('.xterm-screen'),
    promptBottom: box('.xterm-screen').top + rowHeight * 12 / terminal.rows,
    keyboard: getComputedStyle(document.getElementById('keyboard')).display === 'none' ? null : box('#keyboard'),
    scrollWidth: document.documentElement.scrollWidth,
    innerWidth, innerHeight,
    lines,
    watched: window.watched,
  };
});

describe('the page\'s layout', () => {
  let server, browser;
  before(async () => {
    server = await h.serve({
      '/lists/koshka.txt': h.toCp866('кошка\n'),
      '/lists/long.txt': h.toCp866(`${'д'.repeat(30)}\n`),
    });
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const size of sizes) {
    const name = `${size.width}x${size.height}`;
    test(`at ${name}${size.isMobile ? ' on a touch screen' : ''}: in view, no sideways scroll, nothing moves, nothing refused`, async () => {
      const context = await browser.newContext({ viewport: { width: size.width, height: size.height }, ...size });
      await context.addInitScript(watch);
      const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
      const m = await measure(page);
      assert.equal(m.lines[9], 'Угаданные символы: *****');
      assert.deepEqual([m.cols, m.rows], [40, 13]);
      assert.ok(m.scrollWidth <= m.innerWidth, `the page is ${m.scrollWidth} px wide`);
      assert.ok(m.screen.right <= m.innerWidth, `the terminal ends at ${m.screen.right} px`);
      // The terminal's own font size, drawn as such (no scale of a smaller one).
      assert.equal(m.drawnSize, m.fontSize);
      assert.ok(Math.abs(m.cellWidth - m.fontSize * 0.602) < 0.5, `cells ${m.cellWidth} px at ${m.fontSize} px`);
      if (size.isMobile) {
        assert.ok(m.fontSize >= 14, `letters of ${m.fontSize} px`);
        assert.ok(m.keyboard, 'no on-screen keyboard');
        assert.ok(m.promptBottom <= m.innerHeight, `the board ends at ${m.promptBottom} px`);
        assert.ok(m.keyboard.bottom <= m.innerHeight, `the keyboard ends at ${m.keyboard.bottom} px`);
      } else {
        assert.equal(m.keyboard, null);
        assert.ok(m.fontSize >= 20, `letters of ${m.fontSize} px on a desktop`);
      }
      assert.ok(m.watched.shift <= 0.01, `layout shift ${m.watched.shift}`);
      assert.deepEqual(m.watched.violations, []);
      const dir = join(h.site, '..', 'screenshots');
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ path: join(dir, `${name}.png`) });
      assert.deepEqual(page.problems, []);
      await context.close();
    });
  }

  test('a word longer than the 40 columns widens the terminal before its board is drawn', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, ...phone });
    const page = await h.open(context, `${server.url}?words=/lists/long.txt`);
    const m = await measure(page);
    assert.equal(m.cols, 49);
    assert.equal(m.lines[9], `Угаданные символы: ${'*'.repeat(30)}`);
    assert.equal(m.lines[10], 'Осталось попыток: 10');
    assert.ok(m.scrollWidth <= m.innerWidth, `the page is ${m.scrollWidth} px wide`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('installable: a manifest with its icons, no installability error, the favicon from the icon', async () => {
    const context = await h.launchProfile();
    const page = await h.open(context, server.url);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { url, data } = await cdp.send('Page.getAppManifest');
    assert.ok(url.endsWith('manifest.webmanifest'), url);
    const manifest = JSON.parse(data);
    assert.equal(manifest.display, 'standalone');
    assert.deepEqual(manifest.icons.filter((i) => i.type === 'image/png').map((i) => `${i.sizes} ${i.purpose}`),
      ['192x192 any', '512x512 any', '512x512 maskable']);
    // Every icon is there, a PNG of the size it says.
    for (const icon of manifest.icons) {
      const got = await page.evaluate(async (src) => {
        const r = await fetch(src);
        const bytes = new Uint8Array(await r.arrayBuffer());
        const view = new DataView(bytes.buffer);
        return { ok: r.ok, type: r.headers.get('content-type'), png: bytes[1] === 0x50 ? `${view.getUint32(16)}x${view.getUint32(20)}` : null };
      }, icon.src);
      assert.equal(got.ok, true, icon.src);
      if (icon.type === 'image/png') assert.equal(got.png, icon.sizes);
    }
    assert.equal(await page.getAttribute('link[rel=icon]', 'href'), 'viselica.svg');
    await context.close();
  });
});
