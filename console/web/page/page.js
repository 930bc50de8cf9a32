// The page around the game: its start, and the controls beside the terminal.
// The modules, each a job: notice.js (the page's line), terminal.js (the
// terminal and its size), keys.js (the keys the game reads), keyboard.js
// (the on-screen keyboard), lists.js (the word lists), program.js (the runs
// of the game, window.viselica).

import { buildKeyboard, keyboardShown, showKeyboard, syncKeyboard } from './keyboard.js';
import { listen } from './keys.js';
import { chooseList, dropList, fallBack, firstList, keepList } from './lists.js';
import { $, notice } from './notice.js';
import { api, listChanged, playAgain, start, started } from './program.js';
import { fit, keepReader, makeTerminal, reset, say, screenFont } from './terminal.js';

// The player's own list, from the next game on; a link that failed and
// waits for a list has its first game now.
function chosen(name, bytes) {
  chooseList(name, bytes);
  listChanged();
  if (!started()) {
    $('fallback').hidden = true;
    notice('');
    start();
  }
  return keepList(name, bytes);
}

// A file the browser cannot read (too big for its memory, gone, or barred)
// leaves the list as it was, and says so.
function readFile(file) {
  file.arrayBuffer().then((bytes) => chosen(file.name, new Uint8Array(bytes)), (e) => {
    notice(`Файл ${file.name} не удалось прочитать (${e && e.name || e}): список слов остался прежним.`);
  });
}

function controls(terminal) {
  $('again-button').addEventListener('click', playAgain);
  $('list-file').addEventListener('change', (e) => {
    const file = e.target.files && e.target.files[0];
    if (file) readFile(file);
    e.target.value = '';
    terminal.focus();
  });
  $('list-drop').addEventListener('click', () => {
    dropList();
    listChanged();
    terminal.focus();
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) readFile(file);
    terminal.focus();
  });
  const reader = $('reader');
  reader.checked = terminal.options.screenReaderMode;
  reader.addEventListener('change', () => {
    keepReader(reader.checked);
    terminal.focus();
  });
  const board = $('show-keyboard');
  board.checked = keyboardShown();
  syncKeyboard();
  board.addEventListener('change', () => { showKeyboard(board.checked); terminal.focus(); });
  $('fallback-button').addEventListener('click', () => {
    fallBack();
    if (!started()) start();
    terminal.focus();
  });
  $('terminal').addEventListener('click', () => terminal.focus());
  window.addEventListener('resize', fit);
}

async function main() {
  listen(playAgain);
  buildKeyboard();
  const link = new URLSearchParams(location.search).get('words');
  const font = document.fonts.load(`16px ${screenFont}`).catch(() => undefined);
  // The game starts while the terminal is made; its first frame waits for
  // it. A list by link may take a while: the terminal and the controls come
  // meanwhile, and the player may choose a list of their own instead.
  const first = firstList(link, window.viselicaBoot.words).then((ready) => {
    if (started()) return;
    if (ready) start();
    else reset();  // the link failed, as the page says: no more "loading"
  });
  if (link) say('Загружается список слов…');
  await font;
  const terminal = makeTerminal();
  api.terminal = terminal;
  controls(terminal);
  // A browser that keeps no site data refuses the worker, or throws at it.
  try {
    if ('serviceWorker' in navigator && location.protocol !== 'file:')
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('service worker', e));
  } catch (e) {
    console.warn('service worker', e);
  }
  await first;
}

main();
