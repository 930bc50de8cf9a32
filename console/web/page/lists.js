// The word lists: the one this and the next runs play as word.txt, the
// player's own that the browser keeps (IndexedDB), and one given by link.

import { $, notice } from './terminal.js';

// The list this and the next runs play as word.txt; null for the sample.
// `own` for the player's own list, which the browser keeps; a list given
// by link is not.
let list = null;  // { name, bytes, own }
// The player's own list as kept, for a link that fails; changed, once
// the player chooses or drops one.
let kept = null;
let keptChanged = false;

export const playing = () => list;

// The largest list the browser keeps (a larger one plays this session
// only): well under what any browser takes as one IndexedDB value.
const keepLimit = 64 * 1024 * 1024;

const store = {
  open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('viselica', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('lists');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  },
  async run(mode, act) {
    const db = await store.open();
    return new Promise((resolve, reject) => {
      let request;
      try {
        const tx = db.transaction('lists', mode);
        request = act(tx.objectStore('lists'));
        tx.oncomplete = () => { db.close(); resolve(request.result); };
        tx.onerror = () => { db.close(); reject(tx.error); };
        tx.onabort = () => { db.close(); reject(tx.error || new Error('aborted')); };
      } catch (e) {
        db.close();
        reject(e);
      }
    });
  },
  get() { return store.run('readonly', (s) => s.get('own')); },
  put(value) { return store.run('readwrite', (s) => s.put(value, 'own')); },
  drop() { return store.run('readwrite', (s) => s.delete('own')).catch(() => undefined); },
};

// A kept entry as the page can play it, or null for one that is damaged
// (written by another page of the origin, or by some other build).
function keptList(entry) {
  if (entry === null || typeof entry !== 'object') return null;
  const { name, bytes } = entry;
  if (typeof name !== 'string' || name === '' || name.length > 4096) return null;
  if (!(bytes instanceof Uint8Array) && !(bytes instanceof ArrayBuffer)) return null;
  if (bytes.byteLength > keepLimit) return null;
  return { name, bytes: new Uint8Array(bytes), own: true };
}

// The player's own list, if the browser keeps a sound one; a damaged one
// is dropped, and said so.
async function readKept() {
  let entry;
  try {
    entry = await store.get();
  } catch (e) {
    console.warn('the kept list', e);
    return null;
  }
  if (entry === undefined) return null;
  const sound = keptList(entry);
  if (!sound) {
    await store.drop();
    notice('Сохранённый в браузере список слов оказался повреждён и удалён; ' +
      'слова берутся из встроенного списка.');
  }
  return sound;
}

function showList() {
  $('list-name').textContent = list ? `Список: ${list.name}.` : 'Список: встроенный.';
  $('list-drop').hidden = !(list && list.own);
}

// The program's word.txt, for its next game.
export function putList(module) {
  if (!module) return;
  try {
    if (list) module.FS.writeFile('word.txt', list.bytes);
    else if (module.FS.analyzePath('word.txt').exists) module.FS.unlink('word.txt');
  } catch (e) {
    console.warn('word.txt', e);
  }
}

const megabytes = (n) => `${(n / 1048576).toFixed(0)} МБ`;

// A blank line is a word of no letter, won at once: the player is told how
// many the list has, its lines read as the game reads them (CRs dropped, the
// data ended by the first 0x1A).
export function blankLines(bytes) {
  let n = 0;
  for (let i = 0, blank = true; i < bytes.length && bytes[i] !== 0x1a; i++) {
    if (bytes[i] === 0x0a) n += blank ? 1 : 0;
    if (bytes[i] !== 0x0d) blank = bytes[i] === 0x0a;
  }
  const form = n % 10 === 1 && n % 100 !== 11 ? 'пустая строка'
    : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 'пустые строки' : 'пустых строк';
  return n ? `В списке ${n} ${form}: игра с такой строкой выигрывается сразу.` : '';
}

// The player's own list, from the next game on.
export function chooseList(name, bytes) {
  list = { name, bytes, own: true };
  kept = list;
  keptChanged = true;
  showList();
}

// The chosen list kept in the browser, or told why it is not.
export async function keepList(name, bytes) {
  const session = 'он будет использоваться только до закрытия страницы';
  if (bytes.byteLength > keepLimit) {
    await store.drop();
    notice(`Список ${name} слишком велик (${megabytes(bytes.byteLength)}), чтобы сохранить его в браузере: ${session}.`);
    return;
  }
  try {
    await store.put({ name, bytes });
  } catch (e) {
    await store.drop();
    notice(`Список ${name} не удалось сохранить в браузере (${e && e.name || e}): ${session}.`);
    return;
  }
  // A browser may clear a site's data on its own (Safari after a week
  // unused, any of them short of room) unless it grants the site to keep it.
  const storage = navigator.storage;
  promise(storage && storage.persist ? await storage.persist().catch(() => false) : false);
}

// The help's word on keeping a list, as the browser answers.
function promise(persisted) {
  $('keep-promise').textContent = persisted
    ? 'сохранится в браузере, пока вы его не уберёте'
    : 'сохранится в браузере, пока вы его не уберёте, если только браузер не удалит данные ' +
      'сайта сам: так бывает, когда страницу долго не открывают или на устройстве мало места';
}

// The help's word, before any list is kept: as the browser keeps the site's data now.
export function wordPromise() {
  const storage = navigator.storage;
  if (storage && storage.persisted) storage.persisted().then(promise, () => promise(false));
  else promise(false);
}

// The built-in list from the next game on; the kept one is dropped.
export function dropList() {
  list = null;
  kept = null;
  keptChanged = true;
  showList();
  return store.drop();
}

// A list given by link: fetched before the first game, never stored.
// The page's first script has started its fetch already (and gives it up
// in a bounded time); meanwhile the panel says it loads. Null where it
// failed, or where the player chose a list of their own meanwhile.
async function linkedList(url, words, keptRead) {
  $('list-name').textContent = `Список: ${url} — загружается.`;
  try {
    const bytes = await words;
    if (keptChanged) return null;
    notice(blankLines(bytes));
    return { name: url, bytes, own: false };
  } catch (e) {
    await keptRead;
    if (keptChanged) return null;
    const why = e instanceof TypeError
      ? 'нет связи с сервером или сервер не разрешает загружать с него файлы для этой страницы'
      : e.message;
    notice(e.address
      ? `Не удалось загрузить список слов — ${why}: «${url}».`
      : `Не удалось загрузить список слов ${url}: ${why}.`);
    $('list-name').textContent = `Список: ${url} — не загрузился.`;
    offerFallback();
    return null;
  }
}

// The first game's list: the one given by link (`words`, its fetch), else
// the player's own or the sample. False where the link failed: that is told
// on the page, and a button plays on; false too where the player chose a
// list while the link's was loading, which plays already.
export async function firstList(link, words) {
  // The kept list is read meanwhile: a list by link needs it only to fall back on.
  const keptRead = readKept().then((entry) => { if (!keptChanged) kept = entry; });
  if (link) {
    const linked = await linkedList(link, words, keptRead);
    if (!linked) return false;
    list = linked;
  } else {
    await keptRead;
    list = kept;
  }
  showList();
  return true;
}

// A button to play on with the player's own list, or the sample.
export function offerFallback() {
  const button = $('fallback-button');
  button.textContent = kept ? `Играть со своим списком (${kept.name})` : 'Играть со встроенным списком';
  $('fallback').hidden = false;
}

// After a link that failed: the player's own list, or the sample.
export function fallBack() {
  $('fallback').hidden = true;
  notice('');
  list = kept;
  showList();
}
