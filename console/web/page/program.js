// The program: a fresh instance of the game for every run, over the wasm
// compiled once, with the sample and the list in play as its files; and
// window.viselica, what a test or an embedding page reads of the run.
//
// window.viselica:
//   output      every byte this run of the game has written, CP866, clears included
//   exitStatus  null while the game runs, then its exit status
//   terminal    the xterm.js Terminal
//   memory()    the run's wasm memory and the bytes of its heap in use (null
//               but in the web-bench preset's build), for benchmarks

import { clearMarks, mark } from './keyboard.js';
import { offerFallback, playing, putList } from './lists.js';
import * as keys from './keys.js';
import * as screens from './screens.js';
import { $, focus, notice, reset, show } from './terminal.js';

const boot = window.viselicaBoot;
const decoder = new TextDecoder('ibm866');

let running = null;  // the Module of the run in progress
let ended = false;
let told = false;    // the run has written to standard error
let runs = 0;

export const api = {
  output: [], exitStatus: null, terminal: null,
  memory: () => (running ? {
    wasm: running.HEAP8.length,
    heap: running._viselica_heap_in_use ? running._viselica_heap_in_use() : null,
  } : null),
};
window.viselica = api;

// An exit leaves emscripten's ExitStatus thrown out of the last key's
// resume: the end of a run, not a fault.
const isExit = (e) => e && e.name === 'ExitStatus';
window.addEventListener('unhandledrejection', (e) => { if (isExit(e.reason)) e.preventDefault(); });
window.addEventListener('error', (e) => { if (isExit(e.error)) e.preventDefault(); });

// Whether a run has begun since the page loaded; whether the last has ended.
export const started = () => runs > 0;
export const isEnded = () => ended;

// Told of every frame's events, and of the end of a run.
const watchers = [];
export const watch = (fn) => watchers.push(fn);

// The list in play changed: the run in progress has it for its next game.
export const listChanged = () => putList(running);

function finished(run, status) {
  if (run !== runs || ended) return;
  ended = true;
  // A list by link that the game could not play: the kept or built-in one can.
  const list = playing();
  if (status !== 0 && told && list && !list.own) offerFallback();
  keys.close();
  api.exitStatus = status;
  $('again').classList.remove('off');
  focus();
  for (const fn of watchers) fn([{ kind: 'exit' }]);
}

// A new run; `listed`, where given, settles once the list in play is known:
// the program is made meanwhile, and only its start waits for it.
export async function start(listed = null) {
  const run = ++runs;
  ended = false;
  told = false;
  keys.open();
  api.output = [];
  api.exitStatus = null;
  $('again').classList.add('off');
  reset();
  screens.reset();
  clearMarks();
  let wasm, sample;
  try {
    [wasm, sample] = await Promise.all([boot.wasm, boot.sample]);
  } catch (e) {
    if (typeof WebAssembly !== 'object' || e instanceof WebAssembly.CompileError) {
      // An engine's own words would say nothing to the player.
      notice('Игра не может запуститься: этот браузер не выполняет WebAssembly, на котором она ' +
        'написана, или его запрещают настройки. Откройте страницу в другом браузере; на iPhone ' +
        'и iPad — отключите для этого сайта режим блокировки (Lockdown Mode).');
      document.body.classList.add('no-game');
    } else {
      notice(`Игра не загрузилась: ${e.message}.`);
    }
    return;
  }
  const module = {
    instantiateWasm(imports, receive) {
      Promise.all([WebAssembly.instantiate(wasm, imports), listed])
        .then(([instance]) => receive(instance, wasm));
      return {};
    },
    preRun: [(m) => {
      running = m;
      m.FS.mkdir('/sample');
      m.FS.writeFile('/sample/word.txt', sample);
      putList(m);
    }],
    viselicaScreen(bytes) {
      if (run !== runs) return;
      for (const b of bytes) api.output.push(b);
      const text = decoder.decode(bytes);
      show(text);
      const events = screens.frame(text);
      mark(events);
      for (const fn of watchers) fn(events);
    },
    // The game knows the list as word.txt; the player, by its own name.
    viselicaNotice(text) {
      const list = playing();
      notice(list ? text.split('word.txt').join(list.name) : text);
      told = true;
    },
    viselicaNextKey: keys.nextKey,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // Called when the program ends for good; emscripten also calls quit
    // when main is merely set aside to await a key.
    onExit(status) { finished(run, status); },
    onAbort(what) {
      notice(`Игра прервалась из-за ошибки: ${what}`);
      finished(run, 1);
    },
  };
  createViselica(module).catch((e) => { if (!isExit(e)) console.warn(e); });
}

export function playAgain() {
  if (!ended) return;
  notice('');
  start();
}
