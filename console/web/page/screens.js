// What the game's screens say, read from the text it writes, for the page's
// own use (the marks on the on-screen keys, the line a screen reader hears):
// a new game's first board, each turn's key (its echo) and whether it was
// in the word, the end screen. Not a byte of the terminal depends on it.
//
// What a screen reader hears of them, with the page's screen reader mode
// on: one short line per key in a polite live region (the key, whether it
// was in the word, the word's letters as they stand, the attempts), and the
// end screen's result and choices; never the gallows' lines. The terminal's
// own announcement of its whole screen is not used.

import { $ } from './terminal.js';

const clear = '\x1b[H\x1b[2J';
const maskHead = 'Угаданные символы: ';
const attemptsHead = '\r\nОсталось попыток: ';
const prompt = '\r\nНажмите русскую букву';
const endLast = '3 - Выход из программы';

let screen = '';     // the text since the last clear
let told = false;    // its events are given
let last = null;     // the kind of the last screen read: 'board', 'end'
let turn = null;     // the board whose key was echoed: { key, attempts }

// The kind of the last screen read: 'board', 'end', or null.
export const lastKind = () => last;

// A run starts afresh.
export function reset() {
  screen = '';
  told = false;
  last = null;
  turn = null;
}

function board(text) {
  const at = text.indexOf(maskHead);
  if (!text.startsWith('Игра "Виселица"') || at < 0) return null;
  const rest = text.slice(at + maskHead.length);
  const end = rest.indexOf(attemptsHead);
  if (end < 0) return { mask: rest.replace(/\r/g, ''), attempts: null, echo: null };
  const mask = rest.slice(0, end).replace(/\r/g, '');
  const tail = rest.slice(end + attemptsHead.length);
  const stop = tail.indexOf(prompt);
  if (stop < 0) return null;
  const attempts = Number(tail.slice(0, stop));
  let echo = tail.slice(stop + prompt.length);
  if (echo === '') return { mask, attempts, echo: null };
  // The echo is the key and a line end; a line feed key shows as one more.
  echo = echo.replace(/\r\n$/, '');
  return { mask, attempts, echo: echo === '\r\n' ? '\n' : echo };
}

// The events of the screen so far, each once: `closed` once the next clear
// has come, else it is the screen the game waits on.
function read(text, closed, events) {
  if (/^Вы (вы|про)играли\./.test(text)) {
    if (told || !(closed || text.endsWith(endLast))) return;
    told = true;
    if (turn) events.push({ kind: 'turn', key: turn.key, hit: false, mask: null, attempts: 0 });
    else if (last !== 'board') events.push({ kind: 'game', mask: null, attempts: 0 });  // begun with 0 attempts
    turn = null;
    last = 'end';
    events.push({ kind: 'end', text });
    return;
  }
  const shown = board(text);
  if (!shown) return;
  if (!told && (closed || shown.attempts !== null)) {
    told = true;
    if (turn) {
      // A hit costs no attempt; the board of a won game has no attempts line.
      const hit = shown.attempts === null || shown.attempts === turn.attempts;
      events.push({ kind: 'turn', key: turn.key, hit, mask: shown.mask, attempts: shown.attempts });
    } else if (last !== 'board') {
      events.push({ kind: 'game', mask: shown.mask, attempts: shown.attempts });
    }
    turn = null;
    last = 'board';
  }
  if (shown.echo !== null) turn = { key: shown.echo, attempts: shown.attempts };
}

// The game's next frame: the events of every screen it completes.
export function frame(text) {
  const events = [];
  let from = 0;
  for (;;) {
    const at = text.indexOf(clear, from);
    if (at < 0) break;
    screen += text.slice(from, at);
    if (screen) read(screen, true, events);
    screen = '';
    told = false;
    from = at + clear.length;
  }
  screen += text.slice(from);
  // The game writes a frame right before it waits for a key, and at its end.
  if (screen) read(screen, false, events);
  return events;
}

// ---- what a screen reader hears ----------------------------------------------------

let on = false;

export function speak(enabled) {
  on = enabled;
  if (!on) $('speech').textContent = '';
}

// A character as it is heard, where a reader would skip it or read it as
// another: a space, a star, a capital, a Latin letter, a control key.
const names = {
  ' ': 'пробел', '*': 'звёздочка', '-': 'дефис', '\r': 'Enter', '\n': 'перевод строки',
  '\x1b': 'Esc', '\b': 'Backspace', '\t': 'Tab', '\0': 'клавиша без знака',
};
function heard(c) {
  if (c in names) return names[c];
  const code = c.codePointAt(0);
  if (code < 0x20 || code === 0x7f) return `знак с кодом ${code}`;
  const latin = /[a-z]/i.test(c) ? 'латинская ' : '';
  return c !== c.toLowerCase() ? `${latin}заглавная ${c}` : `${latin}${c}`;
}

const spelled = (mask) => [...mask].map(heard).join(', ');

// «из 1 буквы», «из 21 буквы», else «из 5 букв».
const letters = (n) => `${n} ${n % 10 === 1 && n % 100 !== 11 ? 'буквы' : 'букв'}`;

function line(event) {
  switch (event.kind) {
    case 'game': {
      if (event.mask === null) return 'Новая игра без попыток.';
      const n = [...event.mask].length;
      const word = n ? `Слово из ${letters(n)}: ${spelled(event.mask)}.` : 'Слово пустое.';
      return event.attempts === null ? `Новая игра. ${word}` : `Новая игра. ${word} Осталось попыток: ${event.attempts}.`;
    }
    case 'turn': {
      const said = `${heard(event.key)} — ${event.hit ? 'есть' : 'нет'}.`;
      if (event.mask === null) return said;
      const word = `Слово: ${spelled(event.mask)}.`;
      return event.attempts === null ? `${said} ${word}` : `${said} ${word} Осталось попыток: ${event.attempts}.`;
    }
    case 'end':
      // The end screen's own lines, its dashes as dashes: no box drawing there.
      return event.text.split('\r\n').map((l) => l.trim()).filter(Boolean)
        .map((l) => l.replace(/ - /, ' — ').replace(/([^.:])$/, '$1.'))
        .join(' ');
    default:
      return '';
  }
}

let previous = '';

// A frame's events, said as one line, so that none cuts off another.
export function say(events) {
  if (!on) return;
  let text = events.map(line).filter(Boolean).join(' ');
  if (!text) return;
  // The same line again (a key pressed twice) is still heard.
  if (text === previous) text += '\u00a0';
  previous = text;
  $('speech').textContent = text;
}
