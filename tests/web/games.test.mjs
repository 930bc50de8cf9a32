// Whole games in the page, each byte for byte what the Linux build writes to
// a redirected stdout for the same one-word list and keys.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

// [key, modifiers, the bytes the game is to read]
const K = (key, bytes = key, mods = []) => ({ key, mods, bytes });
const keys = (text) => [...text].map((ch) => K(ch, h.toCp866(ch).toString('latin1')));

const games = [
  { what: 'won at once, then 3', keys: [...keys('кошa'), K('а', '\xa0'), K('3')] },
  { what: 'lost with ten misses, then 3', keys: [...keys('яяяяяяяяяя'), K('3')] },
  { what: 'capitals, Latin letters and digits miss',
    keys: [...keys('КqZ7'), ...keys('кошка'), K('3')] },
  { what: 'Enter, Esc, Backspace and Tab are guesses',
    keys: [K('Enter', '\r'), K('Escape', '\x1b'), K('Backspace', '\b'), K('Tab', '\t'),
      ...keys('кошка'), K('3')] },
  { what: 'arrows and F-keys give 0 and their scan code',
    keys: [K('ArrowLeft', '\0K'), K('ArrowUp', '\0H'), K('Home', '\0G'), K('Delete', '\0S'),
      K('F1', '\0;'), K('F12', '\0\x86'), ...keys('кошка'), K('3')] },
  { what: 'Alt with a letter gives the key\'s code whatever the layout; Ctrl-C is a key',
    keys: [K('ф', '\0\x1e', ['Alt']), K('с', '\x03', ['Control']), K('F4', '\0k', ['Alt']),
      K('ArrowLeft', '\0s', ['Control']), K('F1', '\0T', ['Shift']), ...keys('кошка'), K('3')] },
  { what: '1 plays a new game, 2 goes on with the attempts left, another key ends',
    keys: [...keys('якошка'), K('1'), ...keys('кошка'), K('2'), ...keys('ккошка'), K('x')] },
];

const list = h.toCp866('кошка\n');

// The page's output, clears taken out, against the Linux game's for `played`.
async function sameAsLinux(web, played) {
  const linux = await h.linux(list, played.map((k) => k.bytes).join(''));
  let got = h.withoutClears(web.output);
  // The line end that a terminal gets at the program's end.
  if (got.length === linux.output.length + 2 && got.subarray(-2).toString() === '\r\n')
    got = got.subarray(0, -2);
  assert.equal(got.toString('latin1'), linux.output.toString('latin1'));
  assert.equal(web.status, linux.status);
}

describe('games in the page equal the Linux game\'s output', () => {
  let server, browser, context;
  before(async () => {
    server = await h.serve({ '/lists/koshka.txt': list });
    browser = await h.launch();
    context = await browser.newContext();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  for (const game of games) {
    test(game.what, async () => {
      const page = await h.open(context, `${server.url}?words=${encodeURIComponent('/lists/koshka.txt')}`);
      for (const k of game.keys) await h.press(page, k.key, k.mods);  // typed ahead
      await h.until(page, () => window.viselica.exitStatus !== null);
      const web = await page.evaluate(() => ({
        output: Array.from(window.viselica.output), status: window.viselica.exitStatus,
      }));
      await sameAsLinux(web, game.keys);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test('a key pressed only after its board is shown plays the same', async () => {
    const page = await h.open(context, `${server.url}?words=${encodeURIComponent('/lists/koshka.txt')}`);
    const played = [...keys('яко'), K('ArrowDown', '\0P'), ...keys('шка'), K('3')];
    for (const k of played) {
      const n = await page.evaluate(() => window.viselica.output.length);
      await h.press(page, k.key, k.mods);
      await h.waitForKeyWait(page, n);
    }
    await h.until(page, () => window.viselica.exitStatus !== null);
    const web = await page.evaluate(() => ({
      output: Array.from(window.viselica.output), status: window.viselica.exitStatus,
    }));
    await sameAsLinux(web, played);
    // Every board and the end screen start with the clear: nine boards, the
    // arrow making two.
    const text = Buffer.from(web.output).toString('latin1');
    assert.equal(text.split('\x1b[H\x1b[2J').length - 1, 10);
    await page.close();
  });
});
