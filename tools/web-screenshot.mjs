// Takes the web page's picture for the README from a real run: the built site
// (build/web/site, or VISELICA_SITE) served on loopback, a game on the list of
// the one word «кошка» played with the keys к а ы in headless Chromium.
//   node tools/web-screenshot.mjs [out.png]     (default docs/web-page.png)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
process.env.VISELICA_SITE ||= join(root, 'build/web/site');
const h = await import(join(root, 'tests/web/harness.mjs'));
const out = resolve(process.argv[2] || join(root, 'docs/web-page.png'));

const server = await h.serve({ '/lists/koshka.txt': h.toCp866('кошка\n') });
const browser = await h.launch();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
  for (const key of 'каы') {
    const n = await page.evaluate(() => window.viselica.output.length);
    await h.press(page, key);
    await h.waitForKeyWait(page, n);
  }
  // One frame more, so that the terminal has drawn the last board.
  await page.evaluate(() => new Promise((done) => window.viselica.terminal.write('', () =>
    requestAnimationFrame(() => requestAnimationFrame(done)))));
  await page.screenshot({ path: out });
  console.log(out);
} finally {
  await browser.close();
  await server.close();
}
