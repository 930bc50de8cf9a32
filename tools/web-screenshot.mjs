// Takes the web page's pictures from a real run: the built site
// (build/web/site, or VISELICA_SITE) served on loopback, a game on the list of
// the one word «кошка» played with the keys к а ы in headless Chromium.
//   node tools/web-screenshot.mjs [out.png]     the README's (default docs/web-page.png)
//   node tools/web-screenshot.mjs --manifest    the manifest's two, a phone's and a
//                                               desktop's, for the richer install dialog
//                                               (console/web/page/screenshot-*.jpg)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
process.env.VISELICA_SITE ||= join(root, 'build/web/site');
const h = await import(join(root, 'tests/web/harness.mjs'));
const page = join(root, 'console/web/page');
const shots = process.argv[2] === '--manifest'
  ? [
    { out: join(page, 'screenshot-narrow.jpg'),
      options: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true } },
    { out: join(page, 'screenshot-wide.jpg'), options: { viewport: { width: 1280, height: 800 } } },
  ]
  : [{ out: resolve(process.argv[2] || join(root, 'docs/web-page.png')),
    options: { viewport: { width: 1280, height: 720 } } }];

const server = await h.serve({ '/lists/koshka.txt': h.toCp866('кошка\n') });
const browser = await h.launch();
try {
  for (const { out, options } of shots) {
    const context = await browser.newContext(options);
    const tab = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    for (const key of 'каы') {
      const n = await tab.evaluate(() => window.viselica.output.length);
      await h.press(tab, key);
      await h.waitForKeyWait(tab, n);
    }
    // The whole help, laid out once the first board is drawn.
    await h.until(tab, () => document.getElementById('help').classList.contains('shown'));
    // One frame more, so that the terminal has drawn the last board.
    await tab.evaluate(() => new Promise((done) => window.viselica.terminal.write('', () =>
      requestAnimationFrame(() => requestAnimationFrame(done)))));
    await tab.screenshot(out.endsWith('.jpg') ? { path: out, type: 'jpeg', quality: 80 } : { path: out });
    await context.close();
    console.log(out);
  }
} finally {
  await browser.close();
  await server.close();
}
