// The page around the game: the terminal it draws in, the keys it reads, the
// word lists it plays, and a new run of the program after each end.
//
// window.viselica, for tests and for a page that embeds this one:
//   output      every byte this run of the game has written, CP866, clears included
//   exitStatus  null while the game runs, then its exit status
//   terminal    the xterm.js Terminal
//   memory()    the run's wasm memory and the bytes of its heap in use (null
//               but in the web-bench preset's build), for benchmarks
'use strict';

(() => {
  const boot = window.viselicaBoot;
  const $ = (id) => document.getElementById(id);
  const api = {
    output: [], exitStatus: null, terminal: null,
    memory: () => (running ? {
      wasm: running.HEAP8.length,
      heap: running._viselica_heap_in_use ? running._viselica_heap_in_use() : null,
    } : null),
  };
  window.viselica = api;

  // ---- the terminal ----------------------------------------------------------

  // The terminal's size: what the frames so far need, 40 by 13 at first (the
  // board of a word up to 21 letters), up to the 80 by 25 of a console. A
  // line longer than the terminal widens it before it is written, so that
  // nothing wraps that an 80-column console would not.
  const size = { cols: 40, rows: 13 };
  const most = { cols: 80, rows: 25 };
  const at = { col: 0, row: 0 };  // where the game's output has got to
  const screenFont = '"Viselica Mono", "DejaVu Sans Mono", monospace';
  const decoder = new TextDecoder('ibm866');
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

  function show(text) {
    const need = reach(text);
    grow(need.cols, need.rows);
    if (terminal) terminal.write(text);
    else early.push(text);
  }

  function makeTerminal() {
    terminal = new Terminal({
      cols: size.cols, rows: size.rows,
      fontFamily: screenFont,
      fontSize: cssFontSize(),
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

  // On a resize: the size that the CSS gives for the new room.
  function fit() {
    const next = cssFontSize();
    if (terminal && Math.abs(next - terminal.options.fontSize) >= 0.1) terminal.options.fontSize = next;
  }

  // ---- notices -----------------------------------------------------------------

  function notice(text) {
    const line = $('notice');
    line.textContent = text;
    line.hidden = !text;
  }

  // ---- word lists -----------------------------------------------------------------

  // The list this and the next runs play as word.txt; null for the sample.
  // `own` for the player's own list, which the browser keeps; a list given
  // by link is not.
  let list = null;  // { name, bytes, own }
  // The player's own list as kept, for a link that fails; changed, once
  // the player chooses or drops one.
  let kept = null;
  let keptChanged = false;

  // The largest list the browser keeps (a larger one plays this session
  // only): well under what any browser takes as one IndexedDB value.
  const keepLimit = 64 * 1024 * 1024;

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
        let request;
        try {
          const tx = db.transaction('lists', mode);
          request = act(tx.objectStore('lists'));
          tx.oncomplete = () => { db.close(); resolve(request.result); };
          tx.onerror = () => { db.close(); reject(tx.error); };
          tx.onabort = () => { db.close(); reject(tx.error || new Error('aborted')); };
        } catch (e) {
          db.close();
          reject(e);
        }
      });
    },
    get() { return store.run('readonly', (s) => s.get('own')); },
    put(value) { return store.run('readwrite', (s) => s.put(value, 'own')); },
    drop() { return store.run('readwrite', (s) => s.delete('own')).catch(() => undefined); },
  };

  // A kept entry as the page can play it, or null for one that is damaged
  // (written by another page of the origin, or by some other build).
  function keptList(entry) {
    if (entry === null || typeof entry !== 'object') return null;
    const { name, bytes } = entry;
    if (typeof name !== 'string' || name === '' || name.length > 4096) return null;
    if (!(bytes instanceof Uint8Array) && !(bytes instanceof ArrayBuffer)) return null;
    if (bytes.byteLength > keepLimit) return null;
    return { name, bytes: new Uint8Array(bytes), own: true };
  }

  // The player's own list, if the browser keeps a sound one; a damaged one
  // is dropped, and said so.
  async function readKept() {
    let entry;
    try {
      entry = await store.get();
    } catch (e) {
      console.warn('the kept list', e);
      return null;
    }
    if (entry === undefined) return null;
    const sound = keptList(entry);
    if (!sound) {
      await store.drop();
      notice('Сохранённый в браузере список слов оказался повреждён и удалён; ' +
        'слова берутся из встроенного списка.');
    }
    return sound;
  }

  function showList() {
    $('list-name').textContent = list ? `Список: ${list.name}.` : 'Список: встроенный.';
    $('list-drop').hidden = !(list && list.own);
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

  const megabytes = (n) => `${(n / 1048576).toFixed(0)} МБ`;

  // A blank line is a word of no letter, won at once: the player is told how
  // many the list has, its lines read as the game reads them (CRs dropped, the
  // data ended by the first 0x1A).
  function blankLines(bytes) {
    let n = 0;
    for (let i = 0, blank = true; i < bytes.length && bytes[i] !== 0x1a; i++) {
      if (bytes[i] === 0x0a) n += blank ? 1 : 0;
      if (bytes[i] !== 0x0d) blank = bytes[i] === 0x0a;
    }
    const form = n % 10 === 1 && n % 100 !== 11 ? 'пустая строка'
      : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 'пустые строки' : 'пустых строк';
    return n ? `В списке ${n} ${form}: игра с такой строкой выигрывается сразу.` : '';
  }

  async function chooseList(name, bytes) {
    list = { name, bytes, own: true };
    kept = list;
    keptChanged = true;
    showList();
    putList(running);
    if (!runs) {  // no game yet: a link that failed waits for a list
      $('fallback').hidden = true;
      start();
    }
    notice(blankLines(bytes));
    const session = 'он будет использоваться только до закрытия страницы';
    if (bytes.byteLength > keepLimit) {
      await store.drop();
      notice(`Список ${name} слишком велик (${megabytes(bytes.byteLength)}), чтобы сохранить его в браузере: ${session}.`);
      return;
    }
    try {
      await store.put({ name, bytes });
    } catch (e) {
      await store.drop();
      notice(`Список ${name} не удалось сохранить в браузере (${e && e.name || e}): ${session}.`);
    }
  }

  async function dropList() {
    list = null;
    kept = null;
    keptChanged = true;
    showList();
    putList(running);
    await store.drop();
  }

  // A list given by link: fetched before the first game, never stored.
  // The page's first script has started its fetch already.
  async function linkedList(url, keptRead) {
    try {
      const bytes = await boot.words;
      notice(blankLines(bytes));
      return { name: url, bytes, own: false };
    } catch (e) {
      await keptRead;
      const why = e instanceof TypeError
        ? 'нет связи с сервером или сервер не разрешает загружать с него файлы для этой страницы'
        : e.message;
      notice(`Не удалось загрузить список слов ${url}: ${why}.`);
      $('list-name').textContent = `Список: ${url} — не загрузился.`;
      const button = $('fallback-button');
      button.textContent = kept ? `Играть со своим списком (${kept.name})` : 'Играть со встроенным списком';
      $('fallback').hidden = false;
      return null;
    }
  }

  // After a link that failed: the player's own list, or the sample.
  function fallBack() {
    $('fallback').hidden = true;
    notice('');
    list = kept;
    showList();
    if (!runs) start();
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
    else if (e.inputType === 'insertFromPaste') typed(e, '');  // the paste event gave it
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
      // The game knows the list as word.txt; the player, by its own name.
      viselicaNotice(text) {
        notice(list ? text.split('word.txt').join(list.name) : text);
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
    board.checked = keyboardShown();
    syncKeyboard();
    board.addEventListener('change', () => { showKeyboard(board.checked); terminal.focus(); });
    $('fallback-button').addEventListener('click', () => { fallBack(); terminal.focus(); });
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

  // Its room is kept by the CSS from the first paint; its keys are put in at once.
  function buildKeyboard() {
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
  const keyboardShown = () => getComputedStyle($('keyboard')).display !== 'none';

  function showKeyboard(on) {
    document.body.classList.toggle('keyboard', on);
    document.body.classList.toggle('no-keyboard', !on);
    fit();
    syncKeyboard();
  }

  // The system's keyboard stays away while this one is shown.
  function syncKeyboard() {
    if (terminal && terminal.textarea) terminal.textarea.inputMode = keyboardShown() ? 'none' : '';
  }

  // ---- start ---------------------------------------------------------------------------

  async function main() {
    buildKeyboard();
    const link = new URLSearchParams(location.search).get('words');
    const font = document.fonts.load(`16px ${screenFont}`).catch(() => undefined);
    // The kept list is read meanwhile: a list by link needs it only to fall back on.
    const keptRead = readKept().then((entry) => { if (!keptChanged) kept = entry; });
    // The game starts while the terminal is made; its first frame waits for it.
    if (link) {
      list = await linkedList(link, keptRead);  // null: told on the page, and a button plays on
    } else {
      await keptRead;
      list = kept;
    }
    if (!link || list) {
      showList();
      start();
    }
    await font;
    makeTerminal();
    controls();
    if ('serviceWorker' in navigator && location.protocol !== 'file:')
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('service worker', e));
  }

  main();
})();
