// Whole games in the page, each byte for byte what the Linux build writes to
// a redirected stdout for the same one-word list and keys, in the engine
// VISELICA_ENGINE names (chromium, firefox or webkit).

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

// [key, modifiers, the bytes the game is to read]; `place` for a key read by
// its place on the keyboard (Alt or Ctrl with a letter), which only a
// driver that gives the key's physical code can press.
const K = (key, bytes = key, mods = [], place = false) => ({ key, mods, bytes, place });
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
    keys: [K('ф', '\0\x1e', ['Alt'], true), K('с', '\x03', ['Control'], true), K('F4', '\0k', ['Alt']),
      K('ArrowLeft', '\0s', ['Control']), K('F1', '\0T', ['Shift']), ...keys('кошка'), K('3')] },
  { what: '1 plays a new game, 2 goes on with the attempts left, another key ends',
    keys: [...keys('якошка'), K('1'), ...keys('кошка'), K('2'), ...keys('ккошка'), K('x')] },
];

const list = h.toCp866('кошка\n');
// «кошка» as Windows' Notepad ("ANSI", CP1251) and an old Unix (KOI8-R) save it.
const saved = {
  '/lists/cp1251.txt': Buffer.from([0xEA, 0xEE, 0xF8, 0xEA, 0xE0, 0x0D, 0x0A]),
  '/lists/koi8r.txt': Buffer.from([0xCB, 0xCF, 0xDB, 0xCB, 0xC1, 0x0A]),
};

// The page's output, clears taken out, against the Linux game's for `played`.
async function sameAsLinux(web, played, bytes = list) {
  const linux = await h.linux(bytes, played.map((k) => k.bytes).join(''));
  let got = h.withoutClears(web.output);
  // The line end that a terminal gets at the program's end.
  if (got.length === linux.output.length + 2 && got.subarray(-2).toString() === '\r\n')
    got = got.subarray(0, -2);
  assert.equal(got.toString('latin1'), linux.output.toString('latin1'));
  assert.equal(web.status, linux.status);
}

const engine = h.engineName;
const noPlace = h.cannot[engine].code;

describe(`games in the page in ${engine} equal the Linux game's output`, () => {
  let server, browser;
  before(async () => {
    server = await h.serve({ '/lists/koshka.txt': list, ...saved });
    browser = await h.launchEngine(engine);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const url = () => `${server.url}?words=${encodeURIComponent('/lists/koshka.txt')}`;
  const result = (page) => page.evaluate(() => ({
    output: Array.from(window.viselica.output), status: window.viselica.exitStatus,
  }));

  for (const game of games) {
    // Keys read by their place are left out where the driver cannot press them so.
    const played = noPlace ? game.keys.filter((k) => !k.place) : game.keys;
    const name = played.length < game.keys.length ? `${game.what} (but the keys read by their place)` : game.what;
    test(name, async () => {
      const page = await browser.open(url());
      for (const k of played) await page.press(k.key, k.mods);  // typed ahead
      await page.until(() => window.viselica.exitStatus !== null);
      await sameAsLinux(await result(page), played);
      assert.deepEqual(await page.problems, []);
      await page.close();
    });
  }

  if (noPlace) {
    test(`Alt or Ctrl with a Russian letter cannot be pressed here as a keyboard would: ${noPlace}`, async () => {
      const page = await browser.open(url());
      await page.evaluate(() => {
        window.seen = [];
        window.addEventListener('keydown', (e) => window.seen.push(e.code), true);
      });
      await page.press('ф', ['Alt']);
      await page.until(() => window.seen.length >= 2);
      // Were it KeyA, this engine could play the keys above too.
      assert.notEqual((await page.evaluate(() => window.seen))[1], 'KeyA');
      await page.close();
    });
  }

  for (const [path, bytes] of Object.entries(saved)) {
    test(`a list saved in ${path.slice(7, -4)} plays as the CP866 one`, async () => {
      const page = await browser.open(`${server.url}?words=${encodeURIComponent(path)}`);
      const played = [...keys('якошка'), K('3')];
      for (const k of played) await page.press(k.key, k.mods);
      await page.until(() => window.viselica.exitStatus !== null);
      const web = await result(page);
      await sameAsLinux(web, played, bytes);
      await sameAsLinux(web, played);
      await page.close();
    });
  }

  test('a key pressed only after its board is shown plays the same', async () => {
    const page = await browser.open(url());
    const played = [...keys('яко'), K('ArrowDown', '\0P'), ...keys('шка'), K('3')];
    for (const k of played) {
      const n = await page.evaluate(() => window.viselica.output.length);
      await page.press(k.key, k.mods);
      await page.until((m) => window.viselica.output.length > m || window.viselica.exitStatus !== null, n);
    }
    await page.until(() => window.viselica.exitStatus !== null);
    const web = await result(page);
    await sameAsLinux(web, played);
    // Every board and the end screen start with the clear: nine boards, the
    // arrow making two.
    const text = Buffer.from(web.output).toString('latin1');
    assert.equal(text.split('\x1b[H\x1b[2J').length - 1, 10);
    await page.close();
  });
});
