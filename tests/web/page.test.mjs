// The page around the game: own word lists (file button, link, a bad one),
// playing again, the on-screen keyboard on a touch screen, a paste, the
// screen reader mode, and offline play once loaded.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { closeSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const koshka = h.toCp866('кошка\n');

// The terminal's screen as text, line by line, trailing blanks cut, once it
// has taken in all that it was given (xterm.js parses a write later).
const screenLines = (page) => page.evaluate(async () => {
  await new Promise((done) => window.viselica.terminal.write('', done));
  const buffer = window.viselica.terminal.buffer.active;
  const lines = [];
  for (let y = 0; y < buffer.length; y++) lines.push(buffer.getLine(y).translateToString(true));
  return lines;
});

// What the game wrote since its last clear, decoded.
const lastScreen = (page) => page.evaluate(() => {
  const text = new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output));
  return text.slice(text.lastIndexOf('\x1b[H\x1b[2J') + 7);
});

// Drops on the page big.txt, `mib` MiB of one word again and again, made in the page.
const dropBig = (page, mib) => page.evaluate((size) => {
  const word = new TextEncoder().encode('слон\n');
  const bytes = new Uint8Array(size * 1024 * 1024);
  for (let i = 0; i + word.length <= bytes.length; i += word.length) bytes.set(word, i);
  const data = new DataTransfer();
  data.items.add(new File([bytes], 'big.txt', { type: 'text/plain' }));
  document.getElementById('help').dispatchEvent(
    new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
}, mib);

async function typeAll(page, text) {
  for (const ch of text) await h.press(page, ch);
}

const ended = (page) => h.until(page, () => window.viselica.exitStatus !== null);

// Whether the browser keeps the player's own list under `name` is `want`.
const keptIs = ([name, want]) => new Promise((resolve) => {
  const open = indexedDB.open('viselica', 1);
  open.onerror = () => resolve(!want);
  open.onsuccess = () => {
    const db = open.result;
    try {
      const get = db.transaction('lists').objectStore('lists').get('own');
      get.onsuccess = () => { db.close(); resolve((!!get.result && get.result.name === name) === want); };
      get.onerror = () => { db.close(); resolve(!want); };
    } catch {
      db.close();
      resolve(!want);
    }
  };
});

describe('the page', () => {
  let server, builds, browser;
  // What `builds` serves in place of the site's own files.
  const overrides = {};
  before(async () => {
    server = await h.serve({
      '/lists/koshka.txt': koshka,
      '/lists/empty.txt': '',
      '/lists/missing.txt': 404,
    });
    builds = await h.serve(overrides);
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await builds?.close();
    await server?.close();
  });

  test('the first board, kept as a picture in the build tree', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\*\*\r\nОсталось попыток: 10/);
    const lines = await screenLines(page);
    assert.equal(lines[1], '  ╔/═══╗');
    // The board's 12 lines and the one its last line feed starts, in 40 columns.
    assert.equal(lines.length, 13);
    assert.equal(await page.evaluate(() => window.viselica.terminal.cols), 40);
    const dir = join(h.site, '..', 'screenshots');
    mkdirSync(dir, { recursive: true });
    await h.until(page, () => document.getElementById('help').classList.contains('shown'));
    await page.screenshot({ path: join(dir, 'first-board.png') });
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('an own list by the file button plays from the next game, stays across reloads, and goes', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    assert.match(await page.textContent('#list-name'), /встроенный/);
    // UTF-8, as a list written on any modern system is.
    await page.setInputFiles('#list-file',
      { name: 'мои слова.txt', mimeType: 'text/plain', buffer: Buffer.from('слон\n') });
    await h.until(page, () => document.getElementById('list-name').textContent.includes('мои слова.txt'));
    // The game in progress keeps its word: ten Latin letters lose it.
    await typeAll(page, 'qqqqqqqqqq');
    await h.until(page, () => new TextDecoder('ibm866').decode(
      Uint8Array.from(window.viselica.output)).includes('Вы проиграли.'));
    await h.press(page, '1');
    await h.until(page, () => new TextDecoder('ibm866').decode(
      Uint8Array.from(window.viselica.output)).endsWith('Угаданные символы: ****\r\nОсталось попыток: 10\r\nНажмите русскую букву'));
    await typeAll(page, 'слон');
    await h.until(page, () => new TextDecoder('ibm866').decode(
      Uint8Array.from(window.viselica.output)).includes('Вы выиграли.'));
    // Kept in the browser: the next visit plays it at once.
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.match(await page.textContent('#list-name'), /мои слова\.txt/);
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\*\r\n/);
    await page.click('#list-drop');
    await h.until(page, () => document.getElementById('list-name').textContent.includes('встроенный'));
    await h.until(page, keptIs, ['мои слова.txt', false]);  // dropped, before the page goes
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.match(await page.textContent('#list-name'), /встроенный/);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a list dropped onto the page, in CP866, is named and plays from the next game', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    const bytes = [...h.toCp866('дом\n')];
    await page.evaluate((list) => {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(list)], 'dos.txt', { type: 'text/plain' }));
      document.getElementById('help').dispatchEvent(
        new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, bytes);
    await h.until(page, () => document.getElementById('list-name').textContent.includes('dos.txt'));
    await typeAll(page, 'кошка');
    await h.press(page, '1');
    await h.until(page, () => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output))
      .endsWith('Угаданные символы: ***\r\nОсталось попыток: 10\r\nНажмите русскую букву'));
    await context.close();
  });

  test('a list by link that cannot be fetched is told, and a button plays on the built-in list or the own one', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}?words=/lists/missing.txt`);
    await h.until(page, () => !document.getElementById('notice').hidden);
    const line = await page.textContent('#notice');
    assert.match(line, /\/lists\/missing\.txt: сервер вернул ошибку 404\.$/);
    assert.equal(line.split('\n').length, 1);
    assert.match(await page.textContent('#list-name'), /missing\.txt — не загрузился/);
    assert.deepEqual(await page.evaluate(() => [window.viselica.output.length, window.viselica.exitStatus]), [0, null]);
    assert.equal(await page.textContent('#fallback-button'), 'Играть со встроенным списком');
    await page.click('#fallback-button');
    await h.waitForKeyWait(page, 0);
    assert.match(await lastScreen(page), /Осталось попыток: 10\r\nНажмите русскую букву$/);
    assert.equal(await page.textContent('#list-name'), 'Список: встроенный.');
    assert.equal(await page.isVisible('#notice'), false);
    assert.equal(await page.isVisible('#fallback'), false);

    // With an own list kept, the button plays that.
    await page.setInputFiles('#list-file', { name: 'свой.txt', mimeType: 'text/plain', buffer: Buffer.from('дом\n') });
    await h.until(page, () => document.getElementById('list-name').textContent.includes('свой.txt'));
    await h.until(page, keptIs, ['свой.txt', true]);  // stored, before the page goes
    await page.goto(`${server.url}?words=/lists/missing.txt`);
    await h.until(page, () => !document.getElementById('fallback').hidden);
    assert.equal(await page.textContent('#fallback-button'), 'Играть со своим списком (свой.txt)');
    await page.click('#fallback-button');
    await h.waitForKeyWait(page, 0);
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\r\n/);
    assert.equal(await page.textContent('#list-name'), 'Список: свой.txt.');
    // In the help, laid out once the terminal has drawn.
    await h.until(page, () => document.getElementById('list-drop').checkVisibility());
    await context.close();
  });

  // The page's load never ends while the font it preloads is held back.
  for (const [what, send] of [
    ['never sends', () => {}],
    // Well after the page's 3 s wait, however late the page's script runs.
    ['sends 10 s late', (req, res) => setTimeout(() => {
      res.writeHead(200, { 'Content-Type': 'font/woff2' });
      res.end(readFileSync(join(h.site, 'dejavu-mono.woff2')));
    }, 10000)],
  ]) {
    test(`a font its server ${what}: the game plays, its board drawn in the fonts at hand, then in the ` +
      'shipped font once it comes; a control the player went to meanwhile keeps the focus', async () => {
      const held = await h.serve({ [`${h.base}dejavu-mono.woff2`]: send, '/lists/kot.txt': h.toCp866('кот\n') });
      const context = await browser.newContext();
      try {
        const page = await context.newPage();
        await page.goto(`${held.url}?words=/lists/kot.txt`, { waitUntil: 'domcontentloaded' });
        // A key before the terminal is there, then the player at the help's box.
        await h.until(page, () => window.viselica && window.viselica.output.length > 0);
        await h.press(page, 'ы');
        await h.until(page, () => /Осталось попыток: 9/.test(new TextDecoder('ibm866')
          .decode(Uint8Array.from(window.viselica.output))));
        await h.until(page, () => document.getElementById('reader').checkVisibility());
        await page.evaluate(() => document.getElementById('reader').focus());
        await h.until(page, () => window.viselica.terminal !== null, undefined, 15000);
        // Past the page's own wait for an idle moment after the board.
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestIdleCallback(() =>
          requestIdleCallback(done, { timeout: 2000 }), { timeout: 2000 }))));
        assert.equal(await page.evaluate(() => document.activeElement.id), 'reader');
        assert.equal(await page.evaluate(() => window.viselica.terminal.options.fontFamily), '"DejaVu Sans Mono", monospace');
        assert.match((await screenLines(page))[10], /^Осталось попыток: 9/);
        if (what === 'never sends') return;
        await h.until(page, () => window.viselica.terminal.options.fontFamily.startsWith('"Viselica Mono"'),
          undefined, 20000);
      } finally {
        await context.close();
        await held.close();
      }
    });
  }

  test('a list by link is not the player\'s own; one without a word is named by its address', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}?words=/lists/empty.txt`);
    await ended(page);
    assert.equal(await page.evaluate(() => window.viselica.exitStatus), 1);
    const text = await page.textContent('#notice');
    assert.match(text, /в файле \/lists\/empty\.txt нет ни одного слова/);
    assert.doesNotMatch(text, /word\.txt/);
    assert.equal(await page.textContent('#list-name'), 'Список: /lists/empty.txt.');
    assert.equal(await page.evaluate(() => document.getElementById('list-drop').hidden), true);
    assert.equal(await page.isVisible('#again'), true);
    await context.close();
  });

  test('after 3 the last screen stays, and Enter or the button plays again', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    await typeAll(page, 'кошa');
    await typeAll(page, 'а3');
    await ended(page);
    assert.equal(await page.evaluate(() => window.viselica.exitStatus), 0);
    const lines = await screenLines(page);
    assert.equal(lines[0], 'Вы выиграли.');
    assert.equal(lines[5], '3 - Выход из программы');
    assert.equal(await page.isVisible('#again'), true);
    await h.press(page, 'Enter');
    await h.until(page, () => window.viselica.exitStatus === null && window.viselica.output.length > 0);
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\*\*/);
    assert.equal(await page.isVisible('#again'), false);
    // Ended by another key this time, then the button.
    await h.press(page, 'я');
    await typeAll(page, 'кошка');
    await h.press(page, 'z');
    await ended(page);
    await page.click('#again-button');
    await h.until(page, () => window.viselica.exitStatus === null && window.viselica.output.length > 0);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('on a touch screen the on-screen keyboard plays; a paste, an input method and a phone\'s keyboard give their characters as keys', async () => {
    const context = await browser.newContext({
      viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    assert.equal(await page.isVisible('#keyboard'), true);
    await page.tap('#keyboard button[data-key="я"]');
    await page.tap('#keyboard button[data-key="к"]');
    // A paste is taken, and not refused to the input field.
    const pasteRefused = await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'о');
      const input = window.viselica.terminal.textarea;
      const refused = !input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      // An input method's composition: its end brings the text.
      input.dispatchEvent(new CompositionEvent('compositionstart', { data: '', bubbles: true }));
      input.dispatchEvent(new CompositionEvent('compositionupdate', { data: 'ш', bubbles: true }));
      input.dispatchEvent(new InputEvent('input', { data: 'ш', inputType: 'insertCompositionText', bubbles: true }));
      input.dispatchEvent(new CompositionEvent('compositionend', { data: 'ш', bubbles: true }));
      return refused;
    });
    assert.equal(pasteRefused, false);
    // A phone's own keyboard: its key event tells no key (229), its text
    // comes as input to the terminal.
    const before = await page.evaluate(() => window.viselica.output.length);
    await page.evaluate(() => {
      const input = window.viselica.terminal.textarea;
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 229, bubbles: true }));
      input.value = 'ы';
      input.dispatchEvent(new InputEvent('input', { data: 'ы', inputType: 'insertText', bubbles: true }));
    });
    await h.waitForKeyWait(page, before);
    await page.tap('#keyboard button[data-key="а"]');
    await page.tap('#keyboard button[data-key="3"]');
    await ended(page);
    const output = await page.evaluate(() => Array.from(window.viselica.output));
    const linux = await h.linux(koshka, h.toCp866('якошыа3').toString('latin1'));
    const got = h.withoutClears(output).toString('latin1');
    assert.equal(got.replace(/\r\n$/, ''), linux.output.toString('latin1').replace(/\r\n$/, ''));
    assert.equal(await page.evaluate(() => window.viselica.exitStatus), 0);
    await context.close();
  });

  test('served by Python\'s http.server under a sub-path, the page plays', async () => {
    const python = await h.pythonServer();
    const context = await browser.newContext();
    try {
      const page = await h.open(context, python.url);
      assert.match(await lastScreen(page), /Осталось попыток: 10\r\nНажмите русскую букву$/);
      // A word of the sample list: the key is a miss or a find.
      const n = await page.evaluate(() => window.viselica.output.length);
      await h.press(page, 'ъ');
      await h.waitForKeyWait(page, n);
      assert.match(await lastScreen(page), /Осталось попыток: (9|10)\r\nНажмите русскую букву$/);
      assert.deepEqual(page.problems, []);
    } finally {
      await context.close();
      await python.close();
    }
  });

  test('the screen reader mode is switched on from the page and kept', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
    await page.check('#reader');
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.equal(await page.isChecked('#reader'), true);
    assert.equal(await page.textContent('#speech'), 'Новая игра. Слово из 5 букв: звёздочка, звёздочка, ' +
      'звёздочка, звёздочка, звёздочка. Осталось попыток: 10.');
    await h.press(page, 'ш');
    await h.until(page, () => document.getElementById('speech').textContent ===
      'ш — есть. Слово: звёздочка, звёздочка, ш, звёздочка, звёздочка. Осталось попыток: 10.');
    // Chromium's accessibility tree: the input named in Russian, no gallows in it.
    const cdp = await context.newCDPSession(page);
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const heard = nodes.filter((n) => !n.ignored).map((n) => `${n.name?.value ?? ''} ${n.value?.value ?? ''}`).join('\n');
    assert.doesNotMatch(heard, /[\u2500-\u257f]/);
    assert.match(heard, /Клавиатура игры/);
    assert.match(heard, /ш — есть/);
    await context.close();
  });

  test('once loaded, the page plays offline', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    assert.equal(await page.evaluate(() => Promise.race([
      navigator.serviceWorker.ready.then(() => true),
      new Promise((resolve) => { setTimeout(() => resolve(false), 20000); }),
    ])), true, 'the service worker was never ready');
    await page.reload();  // now under the service worker
    await h.waitForKeyWait(page, 0);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await context.setOffline(true);
    const before = server.counts.get(`${h.base}viselica.wasm`);
    await page.reload();
    await h.waitForKeyWait(page, 0);
    const n = await page.evaluate(() => window.viselica.output.length);
    await h.press(page, 'я');
    await h.waitForKeyWait(page, n);
    // The word is drawn at random: я is either a miss or shows in the mask.
    const after = await lastScreen(page);
    assert.match(after, /Угаданные символы: (\S*я\S*\r\nОсталось попыток: 10|[*]+\r\nОсталось попыток: 9)\r\n/);
    assert.equal(server.counts.get(`${h.base}viselica.wasm`), before);
    // Installed as an app, it finds its manifest and icons offline too.
    assert.deepEqual(await page.evaluate(() => Promise.all(
      ['manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'viselica.svg']
        .map((f) => fetch(f).then((r) => r.ok, () => false)))), [true, true, true, true, true]);
    await context.close();
  });

  test('a new build is kept whole, though the browser\'s HTTP cache still holds the old one\'s files', async () => {
    // Every file served as fresh for a year: what a cache may keep from an old build.
    const forever = (body, type) => ({ type, body, headers: { 'Cache-Control': 'max-age=31536000' } });
    const page0 = readFileSync(join(h.site, 'page.js'), 'utf8');
    const sw = readFileSync(join(h.site, 'sw.js'), 'utf8');
    const build = (n) => {
      const page = `${page0}\n// build ${n}\n`;
      overrides[`${h.base}page.js`] = forever(page, 'text/javascript');
      overrides[`${h.base}sw.js`] = forever(sw.replace(/viselica-[^']*/, `viselica-build-${n}`)
        .replace(/"page\.js": "[0-9a-f]*"/, `"page.js": "${createHash('sha256').update(page).digest('hex')}"`), 'text/javascript');
    };
    build(1);
    const context = await browser.newContext();
    const page = await h.open(context, builds.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();  // page.js of build 1 now in the HTTP cache too
    await h.waitForKeyWait(page, 0);
    build(2);
    // The new build's worker is fetched past the cache, as browsers fetch workers.
    const kept = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      const deadline = Date.now() + 20000;
      while (!(await caches.keys()).includes('viselica-build-2') || registration.installing || registration.waiting) {
        if (Date.now() > deadline) throw new Error(`no new cache: ${await caches.keys()}`);
        await new Promise((r) => { setTimeout(r, 50); });
      }
      const cache = await caches.open('viselica-build-2');
      return (await (await cache.match('page.js')).text()).slice(-20);
    });
    assert.match(kept, /\/\/ build 2\n$/);
    await context.close();
  });

  test('a kept list that is damaged is dropped with a line that says so, and the built-in list plays', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    // What another page of the origin, or another build, may have left.
    const damaged = ['bytes that are no bytes', 'a length of 5e9', 'a name that is no string', 'no record at all',
      'bytes of 65 MiB'];
    for (const what of damaged) {
      await page.evaluate((which) => new Promise((resolve, reject) => {
        const entry = {
          'bytes that are no bytes': { name: 'x.txt', bytes: -1 },
          'a length of 5e9': { name: 'x.txt', bytes: { length: 5e9 } },
          'a name that is no string': { name: 42, bytes: new TextEncoder().encode('кот\n') },
          'no record at all': 'word.txt',
          // Over what the page keeps: another build's, or another page's.
          'bytes of 65 MiB': { name: 'x.txt', bytes: new Uint8Array(65 * 1024 * 1024).fill(0x0a) },
        }[which];
        const open = indexedDB.open('viselica', 1);
        open.onsuccess = () => {
          const tx = open.result.transaction('lists', 'readwrite');
          tx.objectStore('lists').put(entry, 'own');
          tx.oncomplete = () => { open.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
        open.onerror = () => reject(open.error);
      }), what);
      await page.reload();
      await h.waitForKeyWait(page, 0);
      assert.match(await page.textContent('#notice'), /Сохранённый в браузере список слов оказался повреждён и удалён/, what);
      assert.equal(await page.textContent('#list-name'), 'Список: встроенный.', what);
      assert.equal(await page.evaluate(() => document.getElementById('list-drop').hidden), true, what);
      assert.match(await lastScreen(page), /Осталось попыток: 10\r\nНажмите русскую букву$/, what);
      await page.reload();  // dropped: the next load says nothing
      await h.waitForKeyWait(page, 0);
      assert.equal(await page.isVisible('#notice'), false, what);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a list of 20 MiB is kept, and plays after a reload', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    await dropBig(page, 20);
    await h.until(page, keptIs, ['big.txt', true], 60000);
    assert.equal(await page.isVisible('#notice'), false);
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.equal(await page.textContent('#list-name'), 'Список: big.txt.');
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\*\r\n/);
    assert.equal(await page.isVisible('#notice'), false);
    await context.close();
  });

  test('a file the browser cannot read is told in one line, and the list stays', async () => {
    // 3 GB, sparse: more than the browser reads into memory.
    const dir = mkdtempSync(join(tmpdir(), 'viselica-huge-'));
    const path = join(dir, 'huge.txt');
    const file = openSync(path, 'w');
    ftruncateSync(file, 3 * 1024 ** 3);
    closeSync(file);
    const context = await browser.newContext();
    try {
      const page = await h.open(context, `${server.url}?words=/lists/koshka.txt`);
      await page.setInputFiles('#list-file', path);
      await h.until(page, () => !document.getElementById('notice').hidden);
      assert.equal(await page.textContent('#notice'),
        'Файл huge.txt не удалось прочитать (NotReadableError): список слов остался прежним.');
      assert.equal(await page.textContent('#list-name'), 'Список: /lists/koshka.txt.');
      assert.deepEqual(page.problems, []);
    } finally {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a list too big to keep is told at once to play this session only', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    await dropBig(page, 65);
    await h.until(page, () => !document.getElementById('notice').hidden);
    assert.match(await page.textContent('#notice'),
      /^Список big\.txt слишком велик \(65 МБ\), чтобы сохранить его в браузере: он будет использоваться только до закрытия страницы\.$/);
    assert.equal(await page.textContent('#list-name'), 'Список: big.txt.');
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.equal(await page.textContent('#list-name'), 'Список: встроенный.');
    await context.close();
  });
});
