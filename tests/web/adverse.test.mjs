// The page where its surroundings work against it, in the engine
// VISELICA_ENGINE names: a paste far longer than one key event's usual size.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const engine = h.engineName;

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
    });
    browser = await h.launchEngine(engine);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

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
