// The keys the game reads: the browser's key events, pastes and the text of
// an input method or a phone's own keyboard, packed for the game and queued
// until its key wait takes them.

import { $, clearInput, focus } from './terminal.js';

// Key events packed for the game as "mods<TAB>code<TAB>key".
const shift = 1, alt = 2, ctrl = 4, altgr = 16, pasted = 32;
let keys = [];
let waiting = null;
let closed = false;  // the program has ended: no key is its any more

// A new run takes keys from now on.
export function open() {
  closed = false;
  keys = [];
  waiting = null;
}

// The run has ended: what was queued goes with it.
export function close() {
  closed = true;
  waiting = null;
  keys = [];
}

export function send(packed) {
  if (closed) return;
  if (waiting) {
    const resolve = waiting;
    waiting = null;
    resolve(packed);
  } else {
    keys.push(packed);
  }
}

export function nextKey() {
  if (keys.length) return Promise.resolve(keys.shift());
  return new Promise((resolve) => { waiting = resolve; });
}

// Controls of the page keep their keys; the terminal, and the page
// around it, give theirs to the game.
function forPage(target) {
  if (!(target instanceof Element) || target === document.body) return false;
  if ($('terminal').contains(target)) return false;
  return /^(INPUT|BUTTON|SELECT|TEXTAREA|A|LABEL)$/.test(target.tagName);
}

// The text of a phone's own keyboard or of an input method, whose key
// events tell no key (229), is taken here, before xterm.js, whose own way
// with it (a diff of its input field) could give a key twice. Only what the
// player types counts, a letter at a time, as it appears: a composition's
// each new character; never what the keyboard writes by itself — a
// suggestion or correction it commits, the commit of its composed word, the
// space it adds after a suggestion. The input field is emptied after every
// letter, so that the keyboard has no word to build on or to correct.
// The last composition's text: emptying the field ends the composition,
// and a keyboard that still builds on its word starts the next one with it.
let composed = '';
let fresh = false;        // no text yet in the composition begun
let suggested = false;    // the keyboard has just committed a word of its own

const one = (text) => text !== '' && [...text].length === 1;

function take(text) {
  send(`${pasted}\t\t${text}`);
}

function typed(e) {
  if (forPage(e.target)) return;
  e.stopPropagation();
  const text = e.data || '';
  switch (e.inputType) {
    case 'insertCompositionText':
      // One more letter on the word so far, or a new word's first letter.
      if (text.startsWith(composed) && one(text.slice(composed.length))) take(text.slice(composed.length));
      else if (fresh && one(text)) take(text);
      composed = text;
      fresh = false;
      break;
    case 'insertText':
      // A letter typed; more at once is the keyboard's (a suggestion taken,
      // a word swiped), as is the space it puts after a word it committed.
      if (one(text) && !(suggested && text === ' ')) take(text);
      composed = '';
      suggested = false;
      break;
    default:  // a paste comes by its own event; the rest is the keyboard's own
      return;
  }
  clearInput();
}

// The page's listeners; Enter once the program has ended calls `again`.
export function listen(again) {
  // In the capture phase, before xterm.js turns the key into bytes of its own.
  window.addEventListener('keydown', (e) => {
    if (forPage(e.target)) return;
    if (e.isComposing || e.keyCode === 229) return;  // its text comes as input, below
    if (closed) {
      if (e.key === 'Enter') {
        e.preventDefault();
        again();
      }
      return;
    }
    if (e.metaKey) return;  // the Mac's Cmd keys stay the browser's
    if (e.ctrlKey && !e.altKey && e.code === 'KeyV') return;  // a paste, which comes below
    e.preventDefault();
    e.stopPropagation();
    const mods = (e.shiftKey ? shift : 0) | (e.altKey ? alt : 0) | (e.ctrlKey ? ctrl : 0) |
      (e.getModifierState && e.getModifierState('AltGraph') ? altgr : 0);
    send(`${mods}\t${e.code}\t${e.key}`);
    focus();
  }, true);

  // A paste is taken from its event; the browser still puts the text in the
  // terminal's input field, as it does for any paste (a page that refused
  // pastes would refuse them to the player's other tools too), and it is
  // cleared when it comes as input.
  window.addEventListener('paste', (e) => {
    if (forPage(e.target)) return;
    e.stopPropagation();
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    if (text) send(`${pasted}\t\t${text}`);
  }, true);

  window.addEventListener('input', (e) => {
    if (forPage(e.target)) return;
    typed(e);
    if (e.inputType === 'insertFromPaste') clearInput();  // the paste event gave it
  }, true);
  window.addEventListener('compositionstart', (e) => {
    if (forPage(e.target)) return;
    e.stopPropagation();
    fresh = true;
  }, true);
  window.addEventListener('compositionupdate', (e) => { if (!forPage(e.target)) e.stopPropagation(); }, true);
  // The composition's commit takes nothing: its letters were taken as they
  // came, and any others are the keyboard's.
  window.addEventListener('compositionend', (e) => {
    if (forPage(e.target)) return;
    e.stopPropagation();
    suggested = !fresh && (e.data || '') !== composed;
    clearInput();
  }, true);
}
