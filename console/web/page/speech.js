// What a screen reader hears, with the page's screen reader mode on: one
// short line per key in a polite live region (the key, whether it was in
// the word, the word's letters as they stand, the attempts), and the end
// screen's result and choices; never the gallows' lines. The terminal's own
// announcement of its whole screen is not used.

import { $ } from './notice.js';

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
