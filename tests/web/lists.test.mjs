// Word lists in the page as a player brings them: saved in CP1251 or KOI8-R,
// by link and by the file button, each a whole game; and a list with blank
// lines, whose count the page tells.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

// «кот» as Windows' Notepad ("ANSI") and an old Unix system save it.
const cp1251 = Buffer.from([0xEA, 0xEE, 0xF2, 0x0D, 0x0A]);
const koi8r = Buffer.from([0xCB, 0xCF, 0xD4, 0x0A]);

const output = (page) => page.evaluate(
  () => new TextDecoder('ibm866').decode(Uint8Array.from(window.viselica.output)));
const shows = (page, text) => h.until(page, (t) => new TextDecoder('ibm866').decode(
  Uint8Array.from(window.viselica.output)).includes(t), text);
const told = async (page) => (await page.isVisible('#notice') ? page.textContent('#notice') : '');

async function typeAll(page, text) {
  for (const ch of text) await h.press(page, ch);
}

// «кот» typed whole wins the game on the list's one word, nothing told and
// nothing gone wrong on the page.
async function winsKot(page) {
  await typeAll(page, 'кот');
  await shows(page, 'Угаданные символы: кот');
  await shows(page, 'Вы выиграли.');
  assert.equal(await told(page), '');
  assert.deepEqual(page.problems, []);
}

describe('lists', () => {
  let server, browser;
  before(async () => {
    server = await h.serve({
      '/lists/cp1251.txt': cp1251,
      '/lists/blank.txt': Buffer.from('кот\n\nпёс\r\n\r\n\n'),
    });
    browser = await h.launch();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test('a CP1251 list by link plays its word with the Russian keys', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, `${server.url}?words=/lists/cp1251.txt`);
    assert.match(await output(page), /Угаданные символы: \*\*\*\r\n/);
    await winsKot(page);
    await context.close();
  });

  test('a KOI8-R list by the file button plays from the next game', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, server.url);
    await page.setInputFiles('#list-file', { name: 'koi8.txt', mimeType: 'text/plain', buffer: koi8r });
    await h.until(page, () => document.getElementById('list-name').textContent.includes('koi8.txt'));
    await typeAll(page, 'qqqqqqqqqq');  // the built-in list's game, lost
    await shows(page, 'Вы проиграли.');
    await h.press(page, '1');
    await shows(page, 'Угаданные символы: ***\r\nОсталось попыток: 10\r\n');
    await winsKot(page);
    await context.close();
  });

  test('blank lines are counted when a list is linked or picked', async () => {
    const context = await browser.newContext();
    const page = await h.open(context, `${server.url}?words=/lists/blank.txt`);
    assert.equal(await told(page), 'В списке 3 пустые строки: игра с такой строкой выигрывается сразу.');
    // As the game reads them: CRs dropped, nothing after 0x1A, a last CR no line.
    const lists = [['\n', 'В списке 1 пустая строка'],
      ['кот\n'.repeat(3) + '\r\n'.repeat(12), 'В списке 12 пустых строк'],
      ['кот\n\n\x1a\n\n\n', 'В списке 1 пустая строка'], ['кот\r\n\r', '']];
    for (const [list, line] of lists) {
      await page.setInputFiles('#list-file', { name: 'свой.txt', mimeType: 'text/plain', buffer: Buffer.from(list) });
      await h.until(page, (want) => {
        const notice = document.getElementById('notice');
        return want ? !notice.hidden && notice.textContent.startsWith(want) : notice.hidden;
      }, line);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
