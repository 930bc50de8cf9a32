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
    const words = fetch(new URL(address, document.baseURI)).then((r) => {
      if (!r.ok) throw window.viselicaHttpError(r.status);
      return r.arrayBuffer();
    }).then((bytes) => new Uint8Array(bytes));
    words.catch(() => {});  // a failure is told when the page gets to it
    return words;
  })(new URLSearchParams(location.search).get('words')),
};
// A failure (no WebAssembly in this browser, or none allowed) is told when the page gets to it.
window.viselicaBoot.wasm.catch(() => {});
