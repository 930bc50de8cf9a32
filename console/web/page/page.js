// The page around the game: its start, and the controls beside the terminal.
// The modules, each a job: terminal.js (the terminal, its size, the page's
// line under it), keys.js (the keys the game reads), keyboard.js (the
// on-screen keyboard and its marks), lists.js (the word lists), program.js
// (the runs of the game, window.viselica), screens.js (what the game's
// screens say, and what a screen reader hears of them), update.js (a new
// build noticed, watched for once the first board is drawn). The site
// serves them bundled as one module (bundle.mjs).

import {
  buildKeyboard, keepBoardInView, keyboardShown, showKeyboard, showMarks, syncKeyboard,
} from './keyboard.js';
import { listen } from './keys.js';
import {
  blankLines, chooseList, dropList, fallBack, firstList, keepList, wordPromise,
} from './lists.js';
import { api, isEnded, listChanged, playAgain, start, started, watch } from './program.js';
import { say, speak } from './screens.js';
import {
  $, fit, focus, fontCame, makeTerminal, notice, reset, screenFont, showLine,
} from './terminal.js';
import { watchUpdates } from './update.js';

// The page's choices, kept in the browser where it keeps site data; one that
// keeps none throws at localStorage (or has none), and a choice is then only
// this visit's.
function kept(name) {
  try {
    return localStorage.getItem(name);
  } catch {
    return null;
  }
}

function keep(name, value) {
  try {
    localStorage.setItem(name, value);
  } catch (e) {
    console.warn(`${name} is not kept`, e);
  }
}

// The player's own list, from the next game on; a link that failed and
// waits for a list has its first game now.
function chosen(name, bytes) {
  chooseList(name, bytes);
  listChanged();
  if (!started()) {
    $('fallback').hidden = true;
    start();
  }
  notice(blankLines(bytes));
  return keepList(name, bytes);
}

// A file the browser cannot read (too big for its memory, gone, or barred)
// leaves the list as it was, and says so.
function readFile(file) {
  file.arrayBuffer().then((bytes) => chosen(file.name, new Uint8Array(bytes)), (e) => {
    notice(`Файл ${file.name} не удалось прочитать (${e && e.name || e}): список слов остался прежним.`);
  });
}

function controls() {
  $('again-button').addEventListener('click', playAgain);
  $('list-file').addEventListener('change', (e) => {
    const file = e.target.files && e.target.files[0];
    if (file) readFile(file);
    e.target.value = '';
    focus();
  });
  $('list-drop').addEventListener('click', () => {
    dropList();
    listChanged();
    focus();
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
    focus();
  });
  // The page's choices, kept in the browser.
  const option = (id, name, act) => {
    const box = $(id);
    box.checked = (kept(name) || box.dataset.default) === '1';
    act(box.checked);
    box.addEventListener('change', () => {
      act(box.checked);
      keep(name, box.checked ? '1' : '0');
      focus();
    });
  };
  option('reader', 'viselica-reader', speak);
  option('marks', 'viselica-marks', showMarks);
  const board = $('show-keyboard');
  board.checked = keyboardShown();
  board.addEventListener('change', () => { showKeyboard(board.checked); focus(); });
  $('fallback-button').addEventListener('click', () => {
    fallBack();
    if (!started() || isEnded()) start();
    focus();
  });
  $('terminal').addEventListener('click', focus);
  // The CSS sizes the terminal's box from the room (the window, the scroll
  // bar, the keyboard): the terminal follows whatever changed it.
  new ResizeObserver(() => fit()).observe($('terminal'));
  keepBoardInView();
}

// The first frame's wait for the terminal: a list by link that is slow to
// come, or a game that does not start, has its line shown meanwhile.
const frameWait = 200;
// The font's: a server that never sends it leaves the board in the fonts
// at hand, not unseen.
const fontWait = 3000;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The next paint done: a task after the next animation frame.
const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
// A moment the page has nothing else to do, soon (Safari has no idle callbacks).
const idle = () => new Promise((resolve) => {
  if (window.requestIdleCallback) requestIdleCallback(() => resolve(), { timeout: 300 });
  else setTimeout(resolve, 50);
});

async function main() {
  listen(playAgain);
  buildKeyboard();
  const frame = new Promise((resolve) => watch(resolve));
  watch(say);
  const link = new URLSearchParams(location.search).get('words');
  // Settled once the font is in, or has failed for good (the CSS then
  // falls back as the terminal's own fonts at hand do).
  let fontSettled = false;
  const font = document.fonts.load(`16px ${screenFont}`).catch(() => undefined)
    .then(() => { fontSettled = true; });
  // The game is made while the list in play is read; a list by link may
  // take a while and starts no game where it fails: it is awaited first,
  // and the player may choose a list of their own instead.
  const listed = firstList(link, window.viselicaBoot.words);
  if (link) {
    showLine('Загружается список слов…');
    listed.then((ready) => {
      if (started()) return;
      if (ready) start();
      else reset();  // the link failed, as the page says: no more "loading"
    });
  } else {
    start(listed);
  }
  controls();
  // The terminal is made once the font is in and the game's first frame
  // is there, so that its first paint is the board, not an empty screen
  // (each waited for a while only); the focus and the help (laid out only
  // now, see the CSS) once it is painted.
  await Promise.all([Promise.race([font, delay(fontWait)]), Promise.race([frame, delay(frameWait)])]);
  api.terminal = makeTerminal(fontSettled);
  if (!fontSettled) font.then(fontCame);
  syncKeyboard();
  painted().then(idle).then(() => {
    // Not taken from a control of the page's that the player is using.
    const at = document.activeElement;
    if (!at || at === document.body || $('terminal').contains(at)) focus();
    $('help').classList.add('shown');
  });
  // The watch for a new build, once the terminal has drawn the first board
  // (or a while after the load, where none comes): the worker's install
  // fetches every file of the site, which would compete with the first
  // board for the network and the main thread.
  const drawn = frame.then(painted);
  const late = new Promise((resolve) => {
    if (document.readyState === 'complete') setTimeout(resolve, 3000);
    else window.addEventListener('load', () => setTimeout(resolve, 3000), { once: true });
  });
  // A browser that keeps no site data refuses the worker, or throws at it.
  Promise.race([drawn, late]).then(watchUpdates).catch((e) => console.warn('update.js', e));
  wordPromise();
}

main();
