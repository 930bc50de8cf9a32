// The screen: the terminal the game draws in, its size in cells, as the
// game's frames need it, and in pixels, as the CSS gives the room; and the
// page's own line under it, for what the page or the game has to tell
// besides the board. Also the one way this page finds its elements.

export const $ = (id) => document.getElementById(id);

export function notice(text) {
  const line = $('notice');
  line.textContent = text;
  line.hidden = !text;
}

// The terminal's size: what the frames so far need, 40 by 13 at first (the
// board of a word up to 21 letters), up to the 80 by 25 of a console. A
// line longer than the terminal widens it before it is written, so that
// nothing wraps that an 80-column console would not.
const size = { cols: 40, rows: 13 };
const most = { cols: 80, rows: 25 };
const at = { col: 0, row: 0 };  // where the game's output has got to
export const screenFont = '"Viselica Mono", "DejaVu Sans Mono", monospace';
// The same without the shipped font, for a terminal made before it came.
const fontAtHand = '"DejaVu Sans Mono", monospace';
let terminal = null;
let early = [];  // what the game wrote before the terminal was made

// The columns and rows `text` reaches, written from where the output is.
function reach(text) {
  let { col, row } = at;
  let cols = 0;
  let rows = row + 1;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x1b) {  // a control sequence: the clear, ESC [ H ESC [ 2 J
      if (text.startsWith('\x1b[H\x1b[2J', i)) {
        col = 0; row = 0; rows = 1; cols = 0;
        i += 6;
      }
    } else if (c === 0x0a) {
      if (row < most.rows - 1) row++;
    } else if (c === 0x0d) {
      col = 0;
    } else if (c === 0x08) {
      if (col > 0) col--;
    } else if (c === 0x09) {
      col = Math.min(most.cols - 1, (Math.floor(col / 8) + 1) * 8);
    } else if (c >= 0x20 && c !== 0x7f) {
      if (col === most.cols) {  // wraps as on the console
        col = 0;
        if (row < most.rows - 1) row++;
      }
      col++;
    }
    cols = Math.max(cols, col);
    rows = Math.max(rows, row + 1);
  }
  at.col = col;
  at.row = row;
  return { cols, rows };
}

// The size the terminal's box has in CSS, from the room the window gives.
const cssFontSize = () => Math.floor(parseFloat(getComputedStyle($('terminal')).fontSize) * 10) / 10;

function grow(cols, rows) {
  if (cols <= size.cols && rows <= size.rows) return;
  size.cols = Math.min(most.cols, Math.max(size.cols, cols));
  size.rows = Math.min(most.rows, Math.max(size.rows, rows));
  const box = $('terminal');
  box.style.setProperty('--cols', size.cols);
  box.style.setProperty('--rows', size.rows);
  if (terminal) {
    terminal.options.fontSize = cssFontSize();
    terminal.resize(size.cols, size.rows);
  }
}

// The game's text, as it comes; kept until the terminal is made.
export function show(text) {
  const need = reach(text);
  grow(need.cols, need.rows);
  if (terminal) terminal.write(text);
  else early.push(text);
}

// A line of the page's own in the terminal, until the game's first frame
// clears it.
export function showLine(text) {
  show(`${text}\r\n`);
}

// `fontSettled`: the shipped font is loaded (or failed); before, the
// terminal draws in the fonts at hand until fontCame().
export function makeTerminal(fontSettled) {
  // Its input's name, as a screen reader says it.
  Terminal.strings.promptLabel = 'Клавиатура игры';
  terminal = new Terminal({
    cols: size.cols, rows: size.rows,
    fontFamily: fontSettled ? screenFont : fontAtHand,
    fontSize: cssFontSize(),
    lineHeight: 1,
    letterSpacing: 0,
    scrollback: 0,
    cursorBlink: false,
    convertEol: false,
    theme: { background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0' },
  });
  terminal.open($('terminal'));
  // No suggestions, no corrections, no capitals of the phone's keyboard's
  // own: each is a key the player never pressed (xterm.js turns off the rest).
  terminal.textarea.setAttribute('autocomplete', 'off');

  for (const text of early) terminal.write(text);
  early = [];
  return terminal;
}

// The shipped font, come late: the terminal measures its cells anew.
export function fontCame() {
  if (terminal) terminal.options.fontFamily = screenFont;
}

// Null until the page has made it.
export const theTerminal = () => terminal;

export function focus() {
  if (terminal) terminal.focus();
}

// A new run's screen: what the last one, or the page, left is wiped.
export function reset() {
  if (terminal) terminal.reset();
  early = [];
  at.col = 0;
  at.row = 0;
}

// The terminal's input field, emptied of what a phone's keyboard or an
// input method left in it.
export function clearInput() {
  if (terminal && terminal.textarea) terminal.textarea.value = '';
}

// The size that the CSS gives for the room as it is now (page.js calls it
// whenever the terminal's box changes size).
export function fit() {
  const next = cssFontSize();
  if (terminal && Math.abs(next - terminal.options.fontSize) >= 0.1) terminal.options.fontSize = next;
}
