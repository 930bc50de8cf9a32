// The on-screen ЙЦУКЕН keyboard, shown on a touch screen: each key sends
// the key event a hardware keyboard's would.

import { $ } from './notice.js';
import { send } from './keys.js';
import { fit, theTerminal } from './terminal.js';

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
      // pointerdown, so that the terminal keeps the focus and no click delay counts.
      key.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        send(`0\t${code}\t${ch}`);
      });
      line.appendChild(key);
    }
    board.appendChild(line);
  }
}

// Shown on a touch screen by the CSS, unless the player says otherwise.
export const keyboardShown = () => getComputedStyle($('keyboard')).display !== 'none';

export function showKeyboard(on) {
  document.body.classList.toggle('keyboard', on);
  document.body.classList.toggle('no-keyboard', !on);
  fit();
  syncKeyboard();
}

// The system's keyboard stays away while this one is shown.
export function syncKeyboard() {
  const terminal = theTerminal();
  if (terminal && terminal.textarea) terminal.textarea.inputMode = keyboardShown() ? 'none' : '';
}
