// What the game's screens say, read from the text it writes, for the page's
// own use (the marks on the on-screen keys, the line a screen reader hears):
// a new game's first board, each turn's key (its echo) and whether it was
// in the word, the end screen. Not a byte of the terminal depends on it.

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
