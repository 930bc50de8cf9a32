// The keys the game reads: the browser's key events, pastes and the text of
// an input method or a phone's own keyboard, packed for the game and queued
// until its key wait takes them.

import { $ } from './notice.js';
import { clearInput, focus } from './terminal.js';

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

// The text of an input method or of a phone's own keyboard, whose key
// events tell no key (229): taken here, before xterm.js, whose own way
// with it (a diff of its input field) could give a key twice.
function typed(e, text) {
  if (forPage(e.target)) return;
  e.stopPropagation();
  if (text) send(`${pasted}\t\t${text}`);
  clearInput();
}

// The page's listeners; Enter once the program has ended calls `again`.
export function listen(again) {
  // In the capture phase, before xterm.js turns the key into bytes of its own.
  window.addEventListener('keydown', (e) => {
    if (forPage(e.target)) return;
    if (e.isComposing || e.keyCode === 229) return;  // an input method's text comes whole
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
    if (e.inputType === 'insertText') typed(e, e.data);
    else if (e.inputType === 'insertFromPaste') typed(e, '');  // the paste event gave it
    else if (!forPage(e.target)) e.stopPropagation();  // a composition: its end brings the text
  }, true);
  window.addEventListener('compositionstart', (e) => { if (!forPage(e.target)) e.stopPropagation(); }, true);
  window.addEventListener('compositionupdate', (e) => { if (!forPage(e.target)) e.stopPropagation(); }, true);
  window.addEventListener('compositionend', (e) => typed(e, e.data), true);
}
