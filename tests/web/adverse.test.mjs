// The page where its surroundings work against it, in the engine
// VISELICA_ENGINE names: a list address the browser cannot parse, a list
// server that never finishes, site data blocked by the engine's own
// settings, a paste far longer than one key event's usual size.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const engine = h.engineName;

// Run in the page: an element's text; whether it shows.
const text = (id) => document.getElementById(id).textContent;
const shown = (id) => !document.getElementById(id).hidden;
// Whether the browser keeps the player's own list under `name`.
const keeps = (name) => new Promise((resolve) => {
  const open = indexedDB.open('viselica', 1);
  open.onerror = () => resolve(false);
  open.onsuccess = () => {
    const db = open.result;
    const get = db.transaction('lists').objectStore('lists').get('own');
    get.onsuccess = () => { db.close(); resolve(!!get.result && get.result.name === name); };
    get.onerror = () => { db.close(); resolve(false); };
  };
});
// The terminal's lines as it shows them, once it has taken in what it was given.
const lines = () => new Promise((done) => window.viselica.terminal.write('', done)).then(() => {
  const buffer = window.viselica.terminal.buffer.active;
  return Array.from({ length: buffer.length }, (_, y) => buffer.getLine(y).translateToString(true));
});

// The game's output so far, decoded (run in the page).
const output = () => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output));
// Whether the game has drawn `n` boards or more: each ends in its prompt.
const boardsReach = (n) => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output))
  .split('Нажмите русскую букву').length - 1 >= n;

describe(`the page in ${engine}, against the odds`, () => {
  let server, browser;
  before(async () => {
    server = await h.serve({
      '/lists/kot.txt': h.toCp866('кот\n'),
      // Servers that hold a list back: no answer at all, a body that stops
      // halfway, and one that trickles in a byte every 2 s, never done.
      '/lists/silent.txt': () => {},
      '/lists/stops.txt': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.write(h.toCp866('кош'));
      },
      '/lists/trickles.txt': (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        const timer = setInterval(() => res.write('a'), 2000);
        res.on('close', () => clearInterval(timer));
      },
    });
    browser = await h.launchEngine(engine);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('an address the browser cannot parse is told, and the button plays the built-in list', async () => {
    for (const address of ['http://[', 'https://exa%mple.org/', 'http://:99999/']) {
      const page = await browser.open(`${server.url}?words=${encodeURIComponent(address)}`, { board: false });
      await page.until(shown, 'fallback');
      assert.equal(await page.evaluate(text, 'notice'),
        `Не удалось загрузить список слов — адрес списка непонятен: «${address}».`);
      assert.equal(await page.evaluate(text, 'fallback-button'), 'Играть со встроенным списком');
      await page.evaluate(() => document.getElementById('fallback-button').click());
      await page.until(() => window.viselica.output.length > 0);
      assert.match((await page.evaluate(lines))[11], /^Нажмите русскую букву/, address);
      assert.equal(await page.evaluate(text, 'list-name'), 'Список: встроенный.', address);
      assert.deepEqual(await page.problems, [], address);
      await page.close();
    }
  });

  // Given up after 10 s without a byte, or 30 s in all.
  for (const [list, what, why] of [
    ['silent', 'a server that never answers', 'сервер ничего не присылает уже 10 секунд'],
    ['stops', 'a list whose body stops', 'сервер ничего не присылает уже 10 секунд'],
    ['trickles', 'a list that trickles in', 'список не загрузился за 30 секунд'],
  ]) {
    test(`${what} is given up, told, and the button plays on; the terminal says it loads meanwhile`, async () => {
      const page = await browser.open(`${server.url}?words=/lists/${list}.txt`, { board: false });
      await page.until(() => window.viselica.terminal !== null);
      assert.match((await page.evaluate(lines))[0], /^Загружается список слов/);
      assert.equal(await page.evaluate(text, 'list-name'), `Список: /lists/${list}.txt — загружается.`);
      assert.equal(await page.evaluate(shown, 'fallback'), false);
      await page.until(shown, 'fallback', 45000);
      assert.equal(await page.evaluate(text, 'notice'), `Не удалось загрузить список слов /lists/${list}.txt: ${why}.`);
      assert.equal(await page.evaluate(text, 'list-name'), `Список: /lists/${list}.txt — не загрузился.`);
      await page.evaluate(() => document.getElementById('fallback-button').click());
      await page.until(() => window.viselica.output.length > 0);
      assert.match((await page.evaluate(lines))[11], /^Нажмите русскую букву/);
      assert.deepEqual(await page.problems, []);
      await page.close();
    });
  }

  for (const [setting, settings] of Object.entries(h.siteDataBlocked[engine])) {
    test(`with site data blocked (${setting}) the page plays and its controls work; a chosen list plays${settings.keepsLists ? ', kept' : ', not kept'}`, async () => {
      const blocked = await h.launchEngine(engine, settings);
      try {
        const page = await blocked.open(`${server.url}?words=/lists/kot.txt`, { board: false });
        // Blocked indeed, else this test shows nothing.
        assert.equal(await page.evaluate(() => {
          try { localStorage.setItem('viselica-probe', '1'); return false; } catch { return true; }
        }), true, 'localStorage is not blocked');
        await page.until(() => window.viselica.terminal !== null && window.viselica.output.length > 0);
        assert.equal((await page.evaluate(lines))[9], 'Угаданные символы: ***');
        const n = await page.evaluate(() => window.viselica.output.length);
        await page.press('к');
        await page.until((m) => window.viselica.output.length > m, n);
        assert.equal((await page.evaluate(lines))[9], 'Угаданные символы: к**');
        // The controls: the screen reader mode, and a list dropped onto the page.
        await page.evaluate(() => document.getElementById('reader').click());
        await page.press('т');
        await page.until(() => /^т — есть\./.test(document.getElementById('speech').textContent));
        await page.evaluate((list) => {
          const data = new DataTransfer();
          data.items.add(new File([Uint8Array.from(list)], 'dom.txt', { type: 'text/plain' }));
          document.getElementById('help').dispatchEvent(
            new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
        }, [...h.toCp866('дом\n')]);
        if (settings.keepsLists) {
          await page.until(keeps, 'dom.txt');
        } else {
          await page.until(shown, 'notice');
          assert.match(await page.evaluate(text, 'notice'),
            /^Список dom\.txt не удалось сохранить в браузере \(\w+\): он будет использоваться только до закрытия страницы\.$/);
        }
        assert.equal(await page.evaluate(text, 'list-name'), 'Список: dom.txt.');
        await page.press('о');
        await page.press('1');
        await page.until(() => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output))
          .endsWith('Угаданные символы: ***\r\nОсталось попыток: 10\r\nНажмите русскую букву'));
        assert.match(await page.evaluate(text, 'help'), /не разрешает сайтам хранить данные/);
        assert.deepEqual(await page.problems, []);
        await page.close();
      } finally {
        await blocked.close();
      }
    });
  }

  if (!h.cannot[engine].paste) test('a paste of 5,000 letters, 10,000 bytes of UTF-8, is 5,000 keys', async () => {
    const page = await browser.open(`${server.url}?words=/lists/kot.txt`);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'к'.repeat(5000));
      window.viselica.terminal.textarea.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    // A hit each: the first board and one a key, all with 10 attempts.
    // A cut paste draws fewer, and the wait ends in the count it drew.
    await page.until(boardsReach, 5001, 60000).catch(() => {});
    assert.equal((await page.evaluate(output)).split('Нажмите русскую букву').length - 1, 5001);
    const n = await page.evaluate(() => window.viselica.output.length);
    await page.press('т');
    await page.until((m) => window.viselica.output.length > m, n);
    assert.match(await page.evaluate(output),
      /Угаданные символы: к\*т\r\nОсталось попыток: 10\r\nНажмите русскую букву$/);
    await page.close();
  });

  if (h.cannot[engine].paste) test(`${engine}'s driver still cannot paste: ${h.cannot[engine].paste}`, async () => {
    const page = await browser.open(`${server.url}?words=/lists/kot.txt`);
    assert.equal(await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'к');
      return new ClipboardEvent('paste', { clipboardData: data }).clipboardData.getData('text/plain');
    }), '');
    await page.close();
  });
});
