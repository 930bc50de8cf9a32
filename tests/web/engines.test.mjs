// The page in the engine VISELICA_ENGINE names (chromium, firefox or
// webkit), where its CSS and storage differ most between engines: the
// layout at phone and desktop sizes with the on-screen keyboard on, a long
// word widening the terminal, a list by link that fails and the button that
// plays on, a damaged kept list dropped, the help laid out after the first
// board, and play once the server is gone.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const engine = h.engineName;

const lastScreen = (page) => page.evaluate(() => {
  const text = new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output));
  return text.slice(text.lastIndexOf('\x1b[H\x1b[2J') + 7);
});

describe(`the page in ${engine}`, () => {
  let server, browser;
  before(async () => {
    server = await h.serve({
      '/lists/koshka.txt': h.toCp866('кошка\n'),
      '/lists/long.txt': h.toCp866(`${'д'.repeat(30)}\n`),
      '/lists/missing.txt': 404,
      '/lists/empty.txt': '',
    });
    browser = await h.launchEngine(engine);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const [width, height] of [[390, 844], [844, 390], [1024, 768], [1280, 800]]) {
    const phone = width < 1000;
    test(`at ${width}x${height}${phone ? ' with the on-screen keyboard' : ''}: no sideways scroll, ` +
      `${phone ? 'letters of 14 px and more, the board and the keyboard in view' : 'large letters'}`, async () => {
      const page = await browser.open(`${server.url}?words=/lists/koshka.txt`, { width, height });
      const m = await page.evaluate(async (on) => {
        if (on) document.getElementById('show-keyboard').click();
        const terminal = window.viselica.terminal;
        await new Promise((done) => terminal.write('', done));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
        const keyboard = document.getElementById('keyboard').getBoundingClientRect();
        return {
          fontSize: terminal.options.fontSize,
          drawn: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
          cellWidth: screen.width / terminal.cols,
          boardBottom: screen.top + screen.height * 12 / terminal.rows,
          screenRight: screen.right,
          keyboard: { bottom: keyboard.bottom, right: keyboard.right, height: keyboard.height },
          scrollWidth: document.documentElement.scrollWidth,
          innerWidth, innerHeight,
        };
      }, phone);
      assert.equal(m.innerWidth, width);
      assert.ok(m.scrollWidth <= m.innerWidth, `the page is ${m.scrollWidth} px wide`);
      assert.ok(m.screenRight <= m.innerWidth, `the terminal ends at ${m.screenRight} px`);
      assert.ok(Math.abs(m.drawn - m.fontSize) < 0.01, `drawn at ${m.drawn} px, not ${m.fontSize} px`);
      assert.ok(Math.abs(m.cellWidth - m.fontSize * 0.602) < 0.5, `cells ${m.cellWidth} px at ${m.fontSize} px`);
      if (phone) {
        assert.ok(m.fontSize >= 14, `letters of ${m.fontSize} px`);
        assert.ok(m.keyboard.height > 100, 'no on-screen keyboard');
        assert.ok(m.boardBottom <= m.innerHeight, `the board ends at ${m.boardBottom} px`);
        assert.ok(m.keyboard.bottom <= m.innerHeight && m.keyboard.right <= m.innerWidth,
          `the keyboard ends at ${m.keyboard.right}, ${m.keyboard.bottom} px`);
      } else {
        assert.ok(m.fontSize >= 20, `letters of ${m.fontSize} px`);
      }
      assert.deepEqual(await page.problems, []);
      await page.close();
    });
  }

  test('a word longer than the 40 columns widens the terminal before its board is drawn', async () => {
    const page = await browser.open(`${server.url}?words=/lists/long.txt`, { width: 390, height: 844 });
    const m = await page.evaluate(async () => {
      const terminal = window.viselica.terminal;
      await new Promise((done) => terminal.write('', done));
      return { cols: terminal.cols, line: terminal.buffer.active.getLine(9).translateToString(true),
        wide: document.documentElement.scrollWidth > innerWidth };
    });
    assert.deepEqual(m, { cols: 49, line: `Угаданные символы: ${'*'.repeat(30)}`, wide: false });
    await page.close();
  });

  for (const [what, list, told] of [
    ['that fails', 'missing.txt', /\/lists\/missing\.txt: сервер вернул ошибку 404\.$/],
    ['with no word', 'empty.txt', /в файле \/lists\/empty\.txt нет ни одного слова/],
  ]) {
    test(`a list by link ${what} is told, and the button plays on the built-in list`, async () => {
      const page = await browser.open(`${server.url}?words=/lists/${list}`, { board: false });
      await page.until(() => !document.getElementById('fallback').hidden);
      assert.match(await page.evaluate(() => document.getElementById('notice').textContent), told);
      await page.evaluate(() => document.getElementById('fallback-button').click());
      await page.until(() => window.viselica.output.length > 0 && window.viselica.exitStatus === null);
      assert.match(await lastScreen(page), /Осталось попыток: 10\r\nНажмите русскую букву$/);
      assert.equal(await page.evaluate(() => document.getElementById('list-name').textContent), 'Список: встроенный.');
      await page.close();
    });
  }

  test('at 320x568 with the on-screen keyboard, every key is 24 px or more each way, all in view with the board', async () => {
    const page = await browser.open(`${server.url}?words=/lists/koshka.txt`, { width: 320, height: 568 });
    const m = await page.evaluate(async () => {
      if (getComputedStyle(document.getElementById('keyboard')).display === 'none') document.getElementById('show-keyboard').click();
      await new Promise((done) => window.viselica.terminal.write('', done));
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      const keys = [...document.querySelectorAll('#keyboard button')].map((b) => b.getBoundingClientRect());
      const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
      return {
        narrowest: Math.min(...keys.map((r) => r.width)), lowest: Math.min(...keys.map((r) => r.height)),
        bottom: Math.max(...keys.map((r) => r.bottom)), right: Math.max(...keys.map((r) => r.right)),
        boardBottom: screen.top + screen.height * 12 / window.viselica.terminal.rows, innerWidth, innerHeight,
      };
    });
    assert.equal(m.innerWidth, 320);
    assert.ok(m.narrowest >= 24, `a key ${m.narrowest} px wide`);
    assert.ok(m.lowest >= 24, `a key ${m.lowest} px high`);
    assert.ok(m.bottom <= m.innerHeight && m.right <= m.innerWidth, `keys to ${m.right}x${m.bottom}`);
    assert.ok(m.boardBottom <= m.innerHeight, `the board to ${m.boardBottom}`);
    await page.close();
  });

  test('a kept list that is damaged is dropped with a line that says so, and the built-in list plays', async () => {
    const page = await browser.open(server.url);
    await page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('viselica', 1);
      open.onsuccess = () => {
        const tx = open.result.transaction('lists', 'readwrite');
        tx.objectStore('lists').put({ name: 'x.txt', bytes: -1 }, 'own');
        tx.oncomplete = () => { open.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      open.onerror = () => reject(open.error);
    }));
    await page.reload();
    assert.match(await page.evaluate(() => document.getElementById('notice').textContent),
      /Сохранённый в браузере список слов оказался повреждён и удалён/);
    assert.match(await lastScreen(page), /Осталось попыток: 10\r\nНажмите русскую букву$/);
    assert.deepEqual(await page.problems, []);
    await page.close();
  });

  test('the on-screen keys: a click enters its letter, the keys tried are marked till the next game, ' +
    'and the screen reader mode says each key in one Russian line', async () => {
    const page = await browser.open(`${server.url}?words=/lists/koshka.txt`, { width: 390, height: 844 });
    // Each step: the key clicked (as switch access or a reader presses it), then
    // the marks and the spoken line once its board is in.
    const step = (key) => page.evaluate(async (k) => {
      const n = window.viselica.output.length;
      document.querySelector(`#keyboard button[data-key="${k}"]`).click();
      for (let i = 0; i < 400 && window.viselica.output.length === n; i++) await new Promise((r) => setTimeout(r, 25));
      const marks = {};
      for (const b of document.querySelectorAll('#keyboard button.hit, #keyboard button.miss'))
        marks[b.dataset.key] = `${b.className} ${b.getAttribute('aria-description')}`;
      return { marks, said: document.getElementById('speech').textContent };
    }, key);
    await page.evaluate(() => {
      document.getElementById('show-keyboard').click();
      document.getElementById('reader').click();
    });
    const hit = await step('к');
    assert.deepEqual(hit.marks, { к: 'hit есть в слове' });
    assert.equal(hit.said, 'к — есть. Слово: к, звёздочка, звёздочка, к, звёздочка. Осталось попыток: 10.');
    const miss = await step('ы');
    assert.deepEqual(miss.marks, { к: 'hit есть в слове', ы: 'miss нет в слове' });
    assert.equal(miss.said, 'ы — нет. Слово: к, звёздочка, звёздочка, к, звёздочка. Осталось попыток: 9.');
    for (const k of 'ош') await step(k);
    const won = await step('а');
    assert.match(won.said, /^а — есть\. Слово: к, о, ш, к, а\. Вы выиграли\. Выберите действие: 1 — Новая игра \(10 попыток\)\. 2 — Продолжение игры \(9 попыток\)\. 3 — Выход из программы\.$/);
    assert.doesNotMatch(hit.said + miss.said + won.said, /[\u2500-\u257f]/, 'box drawing read out');
    // The next game (2: a new word) starts with no key marked.
    const next = await step('2');
    assert.deepEqual(next.marks, {});
    assert.match(next.said, /^Новая игра\. Слово из 5 букв: звёздочка, звёздочка, звёздочка, звёздочка, звёздочка\. Осталось попыток: 9\.$/);
    // The terminal's own announcement of the whole screen stays off; its input has a Russian name.
    assert.deepEqual(await page.evaluate(() => ({
      assertive: document.querySelectorAll('[aria-live="assertive"]').length,
      polite: document.getElementById('speech').getAttribute('aria-live'),
      name: window.viselica.terminal.textarea.getAttribute('aria-label'),
    })), { assertive: 0, polite: 'polite', name: 'Клавиатура игры' });
    // The marks turned off in the help: none shown, none told.
    const plain = await page.evaluate(() => {
      document.getElementById('marks').click();
      return document.querySelectorAll('#keyboard .hit, #keyboard .miss, #keyboard [aria-description]').length;
    });
    await step('к');
    assert.equal(plain, 0);
    assert.deepEqual((await step('ы')).marks, {});
    assert.deepEqual(await page.problems, []);
    await page.close();
  });

  // What the help shows, and whether the terminal has the focus.
  const helpAndFocus = () => ({
    shown: document.querySelector('#help .later p').checkVisibility(),
    first: document.querySelector('#help p').checkVisibility(),
    focused: document.activeElement === document.querySelector('#terminal textarea'),
  });
  // The terminal's letters against the size the CSS gives them for the room.
  const fitted = () => window.viselica.terminal && Math.abs(window.viselica.terminal.options.fontSize -
    parseFloat(getComputedStyle(document.getElementById('terminal')).fontSize)) < 0.1;

  test('the help\'s first lines come with the page and the rest once the board is drawn, the terminal ' +
    'focused and sized for the room; where the page\'s script never runs, the rest comes all the same', async () => {
    // boot.js's own showing put off, so that only the page's can show the help here.
    const boot = readFileSync(join(h.site, 'boot.js'), 'utf8').replace(/, 500\);\s*$/, ', 600000);\n');
    assert.match(boot, /600000/);
    const late = await h.serve({
      [`${h.base}boot.js`]: { type: 'text/javascript; charset=utf-8', body: boot },
      '/lists/koshka.txt': h.toCp866('кошка\n'),
    });
    try {
      // A window where the help's coming makes the page scroll.
      const page = await browser.open(`${late.url}?words=/lists/koshka.txt`, { width: 980, height: 1000 });
      await page.until(() => document.getElementById('help').classList.contains('shown') &&
        document.activeElement === document.querySelector('#terminal textarea'), undefined, 5000);
      assert.deepEqual(await page.evaluate(helpAndFocus), { shown: true, first: true, focused: true });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      assert.equal(await page.evaluate(fitted), true, 'the terminal kept the size of the room before the help');
      await page.close();
    } finally {
      await late.close();
    }
    // No page.js: no game, no terminal, the whole help all the same.
    const bare = await h.serve({ [`${h.base}page.js`]: 404 });
    try {
      const lone = await browser.open(bare.url, { board: false });
      await lone.until(() => document.querySelector('#help .later p').checkVisibility(), undefined, 5000);
      assert.deepEqual(await lone.evaluate(helpAndFocus), { shown: true, first: true, focused: false });
      await lone.close();
    } finally {
      await bare.close();
    }
  });

  test('once loaded, the page plays with its server gone, from the service worker\'s copy', async () => {
    const own = await h.serve();
    try {
      const page = await browser.open(own.url);
      assert.equal(await page.evaluate(() => Promise.race([
        navigator.serviceWorker.ready.then(() => true),
        new Promise((resolve) => { setTimeout(() => resolve(false), 20000); }),
      ])), true, 'the service worker was never ready');
      await page.reload();
      await page.until(() => navigator.serviceWorker.controller !== null);
      await own.close();
      await page.reload();
      const n = await page.evaluate(() => window.viselica.output.length);
      await page.press('я');
      await page.until((m) => window.viselica.output.length > m, n);
      assert.match(await lastScreen(page), /Угаданные символы: (\S*я\S*\r\nОсталось попыток: 10|[*]+\r\nОсталось попыток: 9)\r\n/);
      assert.deepEqual(await page.problems, []);
      await page.close();
    } finally {
      await own.close();
    }
  });
});
