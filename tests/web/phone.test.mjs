// The page in a player's hand, in Chromium, whose driver alone can touch,
// compose as a phone's keyboard does and ask for the app's id: a drag from
// a key takes no guess and taps take one each, a composition gives its
// letters as they are typed and a committed suggestion nothing, the page
// without WebAssembly, the manifest's id under a sub-path, the board kept
// above the system's keyboard, the help's word on keeping a list, and a new
// build offered between games, never under one.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const koshka = h.toCp866('кошка\n');
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

const lastScreen = (page) => page.evaluate(() => {
  const text = new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output));
  return text.slice(text.lastIndexOf('\x1b[H\x1b[2J') + 7);
});

// The centre of an element, in the window's CSS pixels.
const centre = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, selector);

describe('the page on a phone', () => {
  let server, browser;
  before(async () => {
    server = await h.serve({ '/lists/koshka.txt': koshka });
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('a drag that starts on a key takes no guess; a tap takes one, a quick double tap two', async () => {
    const context = await browser.newContext(phone);
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    const cdp = await context.newCDPSession(page);
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    // A finger on «к» that moves up the page, as a scroll to the help does.
    const at = await centre(page, '#keyboard button[data-key="к"]');
    await touch('touchStart', [at]);
    for (let dy = 10; dy <= 200; dy += 10) await touch('touchMove', [{ x: at.x, y: at.y - dy }]);
    await touch('touchEnd', []);
    // A finger that lands on «к» and leaves it sideways for «е».
    await touch('touchStart', [at]);
    for (let dx = 5; dx <= 60; dx += 5) await touch('touchMove', [{ x: at.x + dx, y: at.y }]);
    await touch('touchEnd', []);
    await page.evaluate(() => window.scrollTo(0, 0));
    const taps = async (key, n) => {
      const p = await centre(page, `#keyboard button[data-key="${key}"]`);
      for (let i = 0; i < n; i++) {
        await touch('touchStart', [p]);
        await touch('touchEnd', []);
      }
    };
    await taps('я', 1);
    await taps('ы', 2);
    await h.until(page, () => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output))
      .endsWith('Осталось попыток: 7\r\nНажмите русскую букву'));
    const linux = await h.linux(koshka, h.toCp866('яыы').toString('latin1'));
    const got = h.withoutClears(await page.evaluate(() => window.viselica.output)).toString('latin1');
    assert.equal(got, linux.output.toString('latin1').slice(0, got.length));
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\*\*\r\nОсталось попыток: 7\r\n/);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the phone\'s own keyboard: a composition gives each letter as it is typed, a committed suggestion nothing', async () => {
    const context = await browser.newContext(phone);
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    await page.evaluate(() => {
      document.getElementById('show-keyboard').click();  // the system's keyboard instead
      window.viselica.terminal.focus();
    });
    const input = await page.evaluate(() => {
      const t = window.viselica.terminal.textarea;
      return [t.getAttribute('autocomplete'), t.getAttribute('autocorrect'), t.getAttribute('spellcheck'),
        t.getAttribute('autocapitalize'), t.inputMode, getComputedStyle(t).fontSize];
    });
    assert.deepEqual(input, ['off', 'off', 'false', 'off', '', '16px']);
    const cdp = await context.newCDPSession(page);
    const mask = async (n) => {
      await h.waitForKeyWait(page, n);
      return (await lastScreen(page)).match(/Угаданные символы: (.*)\r\n/)[1];
    };
    let n = await page.evaluate(() => window.viselica.output.length);
    await cdp.send('Input.imeSetComposition', { text: 'к', selectionStart: 1, selectionEnd: 1 });
    assert.equal(await mask(n), 'к**к*');  // shown as it is typed
    n = await page.evaluate(() => window.viselica.output.length);
    await cdp.send('Input.imeSetComposition', { text: 'ко', selectionStart: 2, selectionEnd: 2 });
    assert.equal(await mask(n), 'ко*к*');
    // The keyboard commits its suggestion, with its space.
    n = await page.evaluate(() => window.viselica.output.length);
    await cdp.send('Input.insertText', { text: 'кошка ' });
    // A letter typed after it shows the suggestion took nothing.
    await cdp.send('Input.imeSetComposition', { text: 'ы', selectionStart: 1, selectionEnd: 1 });
    await h.until(page, (m) => window.viselica.output.length > m, n);
    const linux = await h.linux(koshka, h.toCp866('коы').toString('latin1'));
    const got = h.withoutClears(await page.evaluate(() => window.viselica.output)).toString('latin1');
    assert.equal(got, linux.output.toString('latin1').slice(0, got.length));
    assert.match(await lastScreen(page), /Угаданные символы: ко\*к\*\r\nОсталось попыток: 9\r\n/);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('without WebAssembly, a Russian line says what to do, and no dead keyboard shows', async () => {
    const context = await browser.newContext(phone);
    await context.addInitScript(() => { delete window.WebAssembly; });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    await page.goto(server.url);
    await h.until(page, () => !document.getElementById('notice').hidden);
    const line = await page.textContent('#notice');
    assert.match(line, /не выполняет WebAssembly/);
    assert.match(line, /другом браузере/);
    assert.match(line, /Lockdown Mode/);
    assert.doesNotMatch(line, /is not defined|ReferenceError/);
    assert.equal(await page.isVisible('#keyboard'), false);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the app\'s id is the site\'s own folder, under a sub-path', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    const cdp = await context.newCDPSession(page);
    const { appId } = await cdp.send('Page.getAppId');
    assert.equal(appId, server.url);
    await context.close();
  });

  test('with the system\'s keyboard open, the board stays in view above it', async () => {
    const context = await browser.newContext(phone);
    // The visual viewport as a phone's keyboard leaves it: the upper 300 px.
    await context.addInitScript(() => {
      const view = new EventTarget();
      window.viewHeight = innerHeight;
      Object.defineProperties(view, {
        height: { get: () => window.viewHeight }, width: { get: () => innerWidth },
        offsetTop: { get: () => 0 }, offsetLeft: { get: () => 0 }, scale: { get: () => 1 },
      });
      Object.defineProperty(window, 'visualViewport', { value: view, configurable: true });
    });
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    const box = await page.evaluate(async () => {
      document.getElementById('show-keyboard').click();
      window.viselica.terminal.focus();
      window.scrollTo(0, 0);
      window.viewHeight = 300;
      window.visualViewport.dispatchEvent(new Event('resize'));
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const r = document.getElementById('terminal').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom };
    });
    assert.ok(box.top >= 0 && box.bottom <= 300, `the board at ${box.top}–${box.bottom}`);
    await context.close();
  });

  test('a kept list: the help says what the browser answered on keeping it', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    await page.setInputFiles('#list-file', { name: 'слова.txt', mimeType: 'text/plain', buffer: Buffer.from('слон\n') });
    await h.until(page, () => document.getElementById('list-name').textContent.includes('слова.txt'));
    await h.until(page, async () => {
      const firm = await navigator.storage.persisted();
      const said = document.getElementById('keep-promise').textContent;
      return firm ? !said.includes('если только') : said.includes('если только браузер не удалит');
    });
    await context.close();
  });

  test('a new build is offered between games, never under one', async () => {
    const sw = readFileSync(join(h.site, 'sw.js'), 'utf8');
    const files = { '/lists/koshka.txt': koshka, [`${h.base}sw.js`]: { type: 'text/javascript', body: sw } };
    const own = await h.serve(files);
    const context = await browser.newContext();
    try {
      const page = await h.open(context, `${own.url}?words=/lists/koshka.txt`);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
      await h.until(page, () => navigator.serviceWorker.controller !== null && window.viselica.output.length > 0);
      await page.evaluate(() => { window.sameLoad = true; });
      // The site changes under the open page; its worker asks, as it does
      // at most once an hour between games.
      files[`${h.base}sw.js`] = { type: 'text/javascript', body: sw.replace(/viselica-[^']*/, 'viselica-next') };
      await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
      await h.until(page, () => !document.getElementById('update').hidden);
      assert.match(await page.textContent('#update'), /новая версия.*когда эта игра закончится/);
      assert.equal(await page.isVisible('#update-button'), false);
      // The game plays on in the same page, to its end screen.
      for (const key of 'кош') {
        const n = await page.evaluate(() => window.viselica.output.length);
        await h.press(page, key);
        await h.waitForKeyWait(page, n);
        assert.equal(await page.isVisible('#update-button'), false);
      }
      await h.press(page, 'а');
      await h.until(page, () => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output))
        .endsWith('3 - Выход из программы'));
      assert.equal(await page.evaluate(() => window.sameLoad), true);
      assert.equal(await page.isVisible('#update-button'), true);
      assert.equal(await page.textContent('#update-text'), 'Есть новая версия игры.');
      await Promise.all([page.waitForEvent('load'), page.click('#update-button')]);
      await h.waitForKeyWait(page, 0);
      assert.equal(await page.evaluate(() => window.sameLoad), undefined);
      assert.equal(await page.isVisible('#update'), false);
    } finally {
      await context.close();
      await own.close();
    }
  });
});
