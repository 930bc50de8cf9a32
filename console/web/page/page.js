// The page around the game: the terminal it draws in, the keys it reads, the
// word lists it plays, and a new run of the program after each end.
//
// window.viselica, for tests and for a page that embeds this one:
//   output      every byte this run of the game has written, CP866, clears included
//   exitStatus  null while the game runs, then its exit status
//   terminal    the xterm.js Terminal
//   memory()    the run's wasm memory and the bytes of its heap in use, for benchmarks
'use strict';

(() => {
  const boot = window.viselicaBoot;
  const $ = (id) => document.getElementById(id);
  const api = {
    output: [], exitStatus: null, terminal: null,
    memory: () => (running ? {
      wasm: running.HEAP8.length, heap: running._viselica_heap_in_use(),
    } : null),
  };
  window.viselica = api;

  // ---- the terminal ----------------------------------------------------------

  const cols = 80;
  const rows = 25;
  const screenFont = '"Viselica Mono", "DejaVu Sans Mono", monospace';
  const decoder = new TextDecoder('ibm866');
  let terminal = null;
  let early = [];  // what the game wrote before the terminal was made

  function show(text) {
    if (terminal) terminal.write(text);
    else early.push(text);
  }

  function makeTerminal() {
    terminal = new Terminal({
      cols, rows,
      fontFamily: screenFont,
      fontSize: roomFontSize(),
      lineHeight: 1,
      letterSpacing: 0,
      scrollback: 0,
      cursorBlink: false,
      convertEol: false,
      screenReaderMode: localStorage.getItem('viselica-reader') === '1',
      theme: { background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0' },
    });
    terminal.open($('terminal'));
    api.terminal = terminal;

    for (const text of early) terminal.write(text);
    early = [];
    terminal.focus();
  }

  // The room for the 80 by 25 cells, in CSS pixels.
  function room() {
    const width = $('screen').clientWidth - 10;
    const top = $('terminal').getBoundingClientRect().top + window.scrollY;
    return { width, height: Math.max(window.innerHeight - Math.min(top, 120) - 16, 200) };
  }

  // The font's cell, in ems: DejaVu Sans Mono's advance and its ascent plus
  // descent; a little over, so that the first guess never overflows.
  const cellWidth = 0.61;
  const cellHeight = 1.18;
  const fontSizeFor = (r) =>
    Math.max(6, Math.min(32, Math.floor(Math.min(r.width / (cols * cellWidth), r.height / (rows * cellHeight)) * 10) / 10));

  // Known before the terminal is made, so that it is drawn once at its size.
  const roomFontSize = () => fontSizeFor(room());

  // On a resize: the size at which the cells, as drawn, fill the room.
  function fit() {
    const cells = terminal.element.querySelector('.xterm-screen');
    if (!cells || !cells.offsetWidth) return;
    const r = room();
    const size = terminal.options.fontSize;
    const scale = Math.min(r.width / cells.offsetWidth, r.height / cells.offsetHeight);
    const next = Math.max(6, Math.min(32, Math.floor(size * scale * 10) / 10));
    if (Math.abs(next - size) >= 0.2) terminal.options.fontSize = next;
  }

  // ---- notices -----------------------------------------------------------------

  function notice(text) {
    const line = $('notice');
    line.textContent = text;
    line.hidden = !text;
  }

  // ---- word lists -----------------------------------------------------------------

  // The list this and the next runs play as word.txt; null for the sample.
  let list = null;  // { name, bytes }

  const store = {
    open() {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open('viselica', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('lists');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    },
    async run(mode, act) {
      const db = await store.open();
      return new Promise((resolve, reject) => {
        const tx = db.transaction('lists', mode);
        const request = act(tx.objectStore('lists'));
        tx.oncomplete = () => { db.close(); resolve(request.result); };
        tx.onerror = () => { db.close(); reject(tx.error); };
      });
    },
    get() { return store.run('readonly', (s) => s.get('own')).catch(() => undefined); },
    put(value) { return store.run('readwrite', (s) => s.put(value, 'own')).catch(() => undefined); },
    drop() { return store.run('readwrite', (s) => s.delete('own')).catch(() => undefined); },
  };

  function showList() {
    $('list-name').textContent = list ? `Список: ${list.name}.` : 'Список: встроенный.';
    $('list-drop').hidden = !list;
  }

  // The program's word.txt, for its next game.
  function putList(module) {
    if (!module) return;
    try {
      if (list) module.FS.writeFile('word.txt', list.bytes);
      else if (module.FS.analyzePath('word.txt').exists) module.FS.unlink('word.txt');
    } catch (e) {
      console.warn('word.txt', e);
    }
  }

  async function chooseList(name, bytes) {
    list = { name, bytes };
    showList();
    putList(running);
    await store.put({ name, bytes });
  }

  async function dropList() {
    list = null;
    showList();
    putList(running);
    await store.drop();
  }

  // A list given by link: fetched before the first game, never stored.
  // The head of the page has started its fetch already.
  async function linkedList(url) {
    try {
      const bytes = await boot.words;
      return { name: url, bytes };
    } catch (e) {
      const why = e instanceof TypeError
        ? 'нет связи с сервером, или он не даёт загружать его с этой страницы' : e.message;
      notice(`Не удалось загрузить список слов ${url}: ${why}.`);
      return null;
    }
  }

  // ---- keys ------------------------------------------------------------------------

  // Key events packed for the game as "mods<TAB>code<TAB>key".
  const shift = 1, alt = 2, ctrl = 4, altgr = 16, pasted = 32;
  let keys = [];
  let waiting = null;

  function send(packed) {
    if (ended) return;
    if (waiting) {
      const resolve = waiting;
      waiting = null;
      resolve(packed);
    } else {
      keys.push(packed);
    }
  }

  function nextKey() {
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

  // In the capture phase, before xterm.js turns the key into bytes of its own.
  window.addEventListener('keydown', (e) => {
    if (forPage(e.target)) return;
    if (e.isComposing || e.keyCode === 229) return;  // an input method's text comes whole
    if (ended) {
      if (e.key === 'Enter') {
        e.preventDefault();
        playAgain();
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
    if (terminal) terminal.focus();
  }, true);

  window.addEventListener('paste', (e) => {
    if (forPage(e.target)) return;
    e.preventDefault();
    e.stopPropagation();
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    if (text) send(`${pasted}\t\t${text}`);
  }, true);

  // The text of an input method or of a phone's own keyboard, whose key
  // events tell no key (229): taken here, before xterm.js, whose own way
  // with it (a diff of its input field) could give a key twice.
  function typed(e, text) {
    if (forPage(e.target)) return;
    e.stopPropagation();
    if (text) send(`${pasted}\t\t${text}`);
    if (terminal && terminal.textarea) terminal.textarea.value = '';
  }
  window.addEventListener('input', (e) => {
    if (e.inputType === 'insertText') typed(e, e.data);
    else if (!forPage(e.target)) e.stopPropagation();  // a composition: its end brings the text
  }, true);
  window.addEventListener('compositionstart', (e) => { if (!forPage(e.target)) e.stopPropagation(); }, true);
  window.addEventListener('compositionupdate', (e) => { if (!forPage(e.target)) e.stopPropagation(); }, true);
  window.addEventListener('compositionend', (e) => typed(e, e.data), true);

  // ---- the program -------------------------------------------------------------

  let running = null;  // the Module of the run in progress
  let ended = false;
  let runs = 0;

  // An exit leaves emscripten's ExitStatus thrown out of the last key's
  // resume: the end of a run, not a fault.
  const isExit = (e) => e && e.name === 'ExitStatus';
  window.addEventListener('unhandledrejection', (e) => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', (e) => { if (isExit(e.error)) e.preventDefault(); });

  function finished(run, status) {
    if (run !== runs || ended) return;
    ended = true;
    waiting = null;
    keys = [];
    api.exitStatus = status;
    $('again').classList.remove('off');
    if (terminal) terminal.focus();
  }

  async function start() {
    const run = ++runs;
    ended = false;
    keys = [];
    waiting = null;
    api.output = [];
    api.exitStatus = null;
    $('again').classList.add('off');
    if (terminal) terminal.reset();
    let wasm, sample;
    try {
      [wasm, sample] = await Promise.all([boot.wasm, boot.sample]);
    } catch (e) {
      notice(`Игра не загрузилась: ${e.message}.`);
      return;
    }
    const module = {
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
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
        show(decoder.decode(bytes));
      },
      viselicaNotice(text) {
        notice(list ? `${text}\n(список слов: ${list.name})` : text);
      },
      viselicaNextKey: nextKey,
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

  function playAgain() {
    if (!ended) return;
    notice('');
    start();
  }

  // ---- the page's controls -----------------------------------------------------------

  function readFile(file) {
    file.arrayBuffer().then((bytes) => chooseList(file.name, new Uint8Array(bytes)));
  }

  function controls() {
    $('again-button').addEventListener('click', playAgain);
    $('list-file').addEventListener('change', (e) => {
      const file = e.target.files && e.target.files[0];
      if (file) readFile(file);
      e.target.value = '';
      terminal.focus();
    });
    $('list-drop').addEventListener('click', () => { dropList(); terminal.focus(); });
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
      terminal.focus();
    });
    const reader = $('reader');
    reader.checked = terminal.options.screenReaderMode;
    reader.addEventListener('change', () => {
      terminal.options.screenReaderMode = reader.checked;
      localStorage.setItem('viselica-reader', reader.checked ? '1' : '0');
      terminal.focus();
    });
    const board = $('show-keyboard');
    board.checked = matchMedia('(pointer: coarse)').matches;
    showKeyboard(board.checked);
    board.addEventListener('change', () => { showKeyboard(board.checked); terminal.focus(); });
    $('terminal').addEventListener('click', () => terminal.focus());
    window.addEventListener('resize', fit);
  }

  // ---- the on-screen keyboard -------------------------------------------------------

  const layout = [
    [['1', 'Digit1'], ['2', 'Digit2'], ['3', 'Digit3']],
    'йцукенгшщзхъ', 'фывапролджэ', 'ячсмитьбюё',
  ];
  const codes = ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP',
    'BracketLeft', 'BracketRight', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK',
    'KeyL', 'Semicolon', 'Quote', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma',
    'Period', 'Backquote'];

  // Made the first time it is shown.
  function buildKeyboard() {
    const board = $('keyboard');
    if (board.firstChild) return;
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

  function showKeyboard(on) {
    if (on) buildKeyboard();
    $('keyboard').hidden = !on;
    // The system's keyboard stays away while this one is shown.
    if (terminal.textarea) terminal.textarea.inputMode = on ? 'none' : '';
  }

  // ---- start ---------------------------------------------------------------------------

  async function main() {
    const link = new URLSearchParams(location.search).get('words');
    const keptList = link ? null : store.get();
    const font = document.fonts.load(`16px ${screenFont}`).catch(() => undefined);
    // The game starts while the terminal is made; its first frame waits for it.
    let playing = true;
    if (link) {
      list = await linkedList(link);
      playing = list !== null;  // else told on the page: no other list plays instead
    } else {
      const kept = await keptList;
      if (kept && kept.bytes) list = { name: kept.name, bytes: new Uint8Array(kept.bytes) };
    }
    if (playing) start();
    await font;
    makeTerminal();
    controls();
    showList();
    if ('serviceWorker' in navigator && location.protocol !== 'file:')
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('service worker', e));
  }

  main();
})();
