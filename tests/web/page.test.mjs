// The page around the game: own word lists (file button, link, a bad one),
// playing again, the on-screen keyboard on a touch screen, a paste, the
// screen reader mode, and offline play once loaded.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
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

async function typeAll(page, text) {
  for (const ch of text) await h.press(page, ch);
}

const ended = (page) => h.until(page, () => window.viselica.exitStatus !== null);

describe('the page', () => {
  let server, browser;
  before(async () => {
    server = await h.serve({
      '/lists/koshka.txt': koshka,
      '/lists/empty.txt': '',
      '/lists/missing.txt': 404,
    });
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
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
    await page.goto(`${server.url}?words=/lists/missing.txt`);
    await h.until(page, () => !document.getElementById('fallback').hidden);
    assert.equal(await page.textContent('#fallback-button'), 'Играть со своим списком (свой.txt)');
    await page.click('#fallback-button');
    await h.waitForKeyWait(page, 0);
    assert.match(await lastScreen(page), /Угаданные символы: \*\*\*\r\n/);
    assert.equal(await page.textContent('#list-name'), 'Список: свой.txt.');
    assert.equal(await page.isVisible('#list-drop'), true);
    await context.close();
  });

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
    assert.equal(await page.isVisible('#list-drop'), false);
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

  test('the screen reader mode is switched on from the page', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    await page.check('#reader');
    await h.until(page, () => window.viselica.terminal.options.screenReaderMode === true &&
      document.querySelector('.xterm-accessibility-tree') !== null);
    await page.reload();
    await h.waitForKeyWait(page, 0);
    assert.equal(await page.evaluate(() => window.viselica.terminal.options.screenReaderMode), true);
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
    await context.close();
  });
});
