// The on-screen ЙЦУКЕН keyboard, shown on a touch screen: each key sends
// the key event a hardware keyboard's would, and shows whether this game
// has tried its letter.

import { send } from './keys.js';
import { $, focus, theTerminal } from './terminal.js';

const layout = [
  [['1', 'Digit1'], ['2', 'Digit2'], ['3', 'Digit3']],
  'йцукенгшщзхъ', 'фывапролджэ', 'ячсмитьбюё',
];
const codes = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP',
  'BracketLeft', 'BracketRight', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK',
  'KeyL', 'Semicolon', 'Quote', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma',
  'Period', 'Backquote'];

// Its room is kept by the CSS from the first paint; its keys are put in at once.
export function buildKeyboard() {
  const board = $('keyboard');
  let place = 0;
  for (const row of layout) {
    const line = document.createElement('div');
    line.className = 'row';
    const keysOfRow = typeof row === 'string'
      ? [...row].map((ch) => [ch, codes[place++]]) : row;
    for (const [ch, code] of keysOfRow) {
      const key = document.createElement('button');
      key.type = 'button';
      key.textContent = ch;
      key.dataset.key = ch;
      key.tabIndex = -1;
      // The key acts on its click: a finger lifted on it, or an activation
      // (switch access, a screen reader), never a touch that became a scroll
      // or was cancelled, nor one that left the key. The press itself is
      // kept from taking the focus, which stays with the terminal; the
      // CSS's touch-action leaves no click delay.
      key.addEventListener('pointerdown', (e) => e.preventDefault());
      key.addEventListener('click', () => {
        send(`0\t${code}\t${ch}`);
        focus();
      });
      line.appendChild(key);
    }
    board.appendChild(line);
  }
}

// Shown on a touch screen by the CSS, unless the player says otherwise.
export const keyboardShown = () => getComputedStyle($('keyboard')).display !== 'none';

// The terminal's room changes with it: page.js refits the terminal to its box.
export function showKeyboard(on) {
  document.body.classList.toggle('keyboard', on);
  document.body.classList.toggle('no-keyboard', !on);
  syncKeyboard();
}

// The system's keyboard stays away while this one is shown.
export function syncKeyboard() {
  const terminal = theTerminal();
  if (terminal && terminal.textarea) terminal.textarea.inputMode = keyboardShown() ? 'none' : '';
}

// ---- the letters tried ----------------------------------------------------------

// This game's keys so far, each found in the word or not, from what the
// game writes; shown unless the player turns the marks off.
const tried = new Map();
let marking = true;

function markKey(key) {
  const hit = marking ? tried.get(key.dataset.key) : undefined;
  key.classList.toggle('hit', hit === true);
  key.classList.toggle('miss', hit === false);
  if (hit === undefined) key.removeAttribute('aria-description');
  else key.setAttribute('aria-description', hit ? 'есть в слове' : 'нет в слове');
}

function markAll() {
  for (const key of $('keyboard').querySelectorAll('button')) markKey(key);
}

export function showMarks(on) {
  marking = on;
  markAll();
}

// A frame's events: a turn marks its key, a new game clears them all.
export function mark(events) {
  for (const event of events) {
    if (event.kind === 'game') {
      tried.clear();
      markAll();
    } else if (event.kind === 'turn') {
      tried.set(event.key, event.hit);
      const key = $('keyboard').querySelector(`button[data-key="${CSS.escape(event.key)}"]`);
      if (key) markKey(key);
    }
  }
}

// A run ends or starts: its marks go with it.
export function clearMarks() {
  tried.clear();
  markAll();
}

// ---- the system's keyboard ------------------------------------------------------

// With this keyboard off, the phone's own covers the lower part of the
// window when it opens; the board is kept in view above it. The visual
// viewport tells (Chrome alone resizes the page for it, as the viewport's
// interactive-widget asks).
export function keepBoardInView() {
  const view = window.visualViewport;
  if (!view) return;
  view.addEventListener('resize', () => {
    const terminal = theTerminal();
    if (keyboardShown() || !terminal || document.activeElement !== terminal.textarea) return;
    const box = $('terminal').getBoundingClientRect();
    const top = view.offsetTop;
    if (box.top >= top && box.bottom <= top + view.height) return;
    window.scrollBy(0, box.top - top);
  });
}
