// The first script to run: the game's wasm, the sample list and a list given
// by link are fetched at once (the page's head has started them as
// preloads), the wasm compiled while the terminal's script loads; every run
// of the game reuses them.
'use strict';

// An HTTP status that is not a success, as an error that names it.
window.viselicaHttpError = function (status) {
  const error = new Error('сервер вернул ошибку ' + status);
  error.status = status;
  return error;
};

// A list by link is given up when the server sends nothing for this long,
// or when it has not come whole in the second time: a server that never
// answers, or stops, or trickles, would leave the page waiting for good.
const listStall = 10000;
const listWhole = 30000;

// The list at `address`, relative to the page, as bytes; an Error whose
// message says in Russian why not (a TypeError where the browser fetched
// nothing: no connection, or no CORS). `address` is set where the browser
// cannot parse it.
async function fetchList(address) {
  let url;
  try {
    url = new URL(address, document.baseURI);
  } catch {
    const error = new Error('адрес списка непонятен');
    error.address = true;
    throw error;
  }
  const abort = new AbortController();
  let why = null;
  const giveUp = (text) => { why = text; abort.abort(); };
  const whole = setTimeout(() => giveUp('список не загрузился за ' + listWhole / 1000 + ' секунд'), listWhole);
  let stall = null;
  const heard = () => {
    clearTimeout(stall);
    stall = setTimeout(() => giveUp('сервер ничего не присылает уже ' + listStall / 1000 + ' секунд'), listStall);
  };
  heard();
  try {
    const response = await fetch(url, { signal: abort.signal });
    if (!response.ok) throw window.viselicaHttpError(response.status);
    heard();
    if (!response.body) return new Uint8Array(await response.arrayBuffer());
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      heard();
      parts.push(value);
      size += value.byteLength;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.byteLength;
    }
    return bytes;
  } catch (e) {
    throw why ? new Error(why) : e;
  } finally {
    clearTimeout(whole);
    clearTimeout(stall);
  }
}

window.viselicaBoot = {
  wasm: fetch('viselica.wasm').then((r) => {
    if (!r.ok) throw new Error('viselica.wasm: ' + window.viselicaHttpError(r.status).message);
    return r.arrayBuffer();
  }).then((bytes) => WebAssembly.compile(bytes)),
  sample: fetch('word.txt').then((r) => {
    if (!r.ok) throw new Error('word.txt: ' + window.viselicaHttpError(r.status).message);
    return r.arrayBuffer();
  }).then((bytes) => new Uint8Array(bytes)),
  // A list given by link, ?words=<address>.
  words: ((address) => {
    if (!address) return null;
    const words = fetchList(address);
    words.catch(() => {});  // a failure is told when the page gets to it
    return words;
  })(new URLSearchParams(location.search).get('words')),
};
// A failure (no WebAssembly in this browser, or none allowed) is told when the page gets to it.
window.viselicaBoot.wasm.catch(() => {});

// The help's later part waits for the first board (page.js shows it then);
// where the board is slow to come (a slow link, while the game loads) or
// never comes, the player reads it half a second on all the same.
setTimeout(() => document.getElementById('help').classList.add('shown'), 500);
