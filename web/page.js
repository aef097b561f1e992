// The page's side of a run: the terminal (xterm.js) in the PC's colours,
// keys typed there or scripted from the URL, and how each run ended.
// tree_programs.js (the programs, built with emscripten) holds the other side.
'use strict';

(function () {
  // The PC's sixteen colours as VGA shows them, in the terminal's (ANSI)
  // order: the programs send PC colour n as ANSI colour n with red and blue
  // swapped.
  const vga = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const programs = {
    treebuild: {
      0: 'the line 00, or the end of the keys',
      1: 'the heap is full (Storage, Fatal error : Heap overflow), or Ctrl-C (Run Time Error … User Break)',
      help: 'Type a key of up to 6 characters and press Enter; Backspace erases. The line 00 ends the program.',
    },
    treeedit: {
      0: 'a line not starting with + or -, or the end of the keys',
      1: 'the heap is full (Storage, Fatal error : Heap overflow), or Ctrl-C (Run Time Error … User Break)',
      help: 'Type +ab to insert the key ab, -ab to delete it, and press Enter; any other line ends the program.',
    },
    baltree: {
      0: 'the line 00, or the end of the keys',
      130: 'Ctrl-C',
      150: 'the heap is full (NearHeapAllocate: Out Of Memory, and the error file ERRORINF.$$$)',
      help: 'Type a key of up to 6 characters and press Enter; Backspace erases. The line 00 ends the program.',
    },
  };

  const query = new URLSearchParams(location.search);
  const script = query.get('keys');  // lines played as piped keys are
  const delay = Math.min(Math.max(parseInt(query.get('delay') || '0', 10) || 0, 0), 60000);
  const rows = Math.min(Math.max(parseInt(query.get('rows') || '25', 10) || 25, 25), 50);

  const select = document.getElementById('program');
  const status = document.getElementById('status');
  const errorFile = document.getElementById('error-file');
  const screenText = document.getElementById('screen-text');
  const explainRow = document.getElementById('explain');
  if (programs[query.get('program')]) select.value = query.get('program');

  const term = new Terminal({
    cols: 80,
    rows: rows,
    theme: Object.assign({ background: vga.black, foreground: vga.white, cursor: vga.white }, vga),
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: 16,
    lineHeight: 1,
    letterSpacing: 0,
    customGlyphs: true,
    drawBoldTextInBrightColors: false,
    scrollback: 0,
    cursorBlink: false,
  });
  term.open(document.getElementById('terminal'));
  // The WebGL renderer draws box glyphs itself, joined; without WebGL the
  // terminal draws with the font, whose glyphs join at a line height of 1.
  let renderer = 'dom';
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => webgl.dispose());
    term.loadAddon(webgl);
    renderer = 'webgl';
  } catch (e) {
    // No WebGL here.
  }

  // What tests and the measurements read: the run's state, its pictures.
  const state = {
    phase: 'loading',    // 'running' while the program works, 'waiting' for a key,
                         // 'showing' a picture for the delay, 'ended'
    exitCode: null,
    pictures: 0,          // waits for a key, each after its picture reached the terminal
    inputs: 0,            // reads of typed keys
    shownInputs: -1,      // the reads the last picture drawn shows
    firstPictureMs: null, // from the start of the page's load to the first picture drawn
    keyToPictureMs: null, // from the last key typed to its picture drawn
    keyToSentMs: null,    // from the last key typed to its picture sent to the terminal
    keyToTerminalMs: null, // from the last key typed to its picture in the terminal's cells
    runs: 0,
    renderer: null,       // 'webgl', or 'dom' where the browser has no WebGL
    startedMs: null,      // when the run's module was asked for
    endedMs: null,        // when the run ended
  };
  state.renderer = renderer;
  let pictureWaiters = [];
  let run = null;

  // What the program has sent, counted, and how much of it the terminal has
  // taken into its cells, and when.
  const output = { sent: 0, parsed: 0, parsedAt: 0, waiters: [] };
  function send(bytes) {
    const n = ++output.sent;
    term.write(bytes, () => {
      output.parsed = n;
      output.parsedAt = performance.now();
      if (output.parsed === output.sent) output.waiters.splice(0).forEach((w) => w());
    });
  }
  // Once all that was sent is in the terminal's cells, and then painted at
  // the next frame: the callback has both times.
  function drawn(callback) {
    const paint = () => {
      const parsed = output.parsedAt;
      requestAnimationFrame(() => callback(performance.now(), parsed));
    };
    if (output.parsed === output.sent) paint();
    else output.waiters.push(paint);
  }

  // A picture counts for the waiters that came before the input it shows.
  function pictureShown(thisRun) {
    const inputs = state.inputs;
    drawn((now, parsed) => {
      if (run !== thisRun) return;
      if (state.firstPictureMs === null) state.firstPictureMs = now;
      if (thisRun.keyAt !== null) {
        state.keyToPictureMs = now - thisRun.keyAt;
        state.keyToTerminalMs = Math.max(parsed - thisRun.keyAt, 0);
        thisRun.keyAt = null;
      }
      state.pictures++;
      state.shownInputs = inputs;
      release(inputs);
    });
  }

  function release(inputs) {
    const ready = pictureWaiters.filter((w) => w.after < inputs || w.after === -1);
    pictureWaiters = pictureWaiters.filter((w) => !ready.includes(w));
    ready.forEach((w) => w.resolve());
  }

  function meaning(program, code) {
    return programs[program][code] || 'not a code the program ends with';
  }

  function finished(thisRun, code, text) {
    state.phase = 'ended';
    state.exitCode = code;
    state.endedMs = performance.now();
    status.textContent = `${thisRun.program} ended with exit code ${code}: ${meaning(thisRun.program, code)}.`;
    screenText.textContent = text;
    if (code === 150) {
      try {
        const bytes = thisRun.module.FS.readFile('ERRORINF.$$$');  // the page's memory file system
        errorFile.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
        errorFile.hidden = false;
      } catch (e) {
        // Not created: the report on the terminal says so.
      }
    }
    drawn(() => {
      if (run !== thisRun) return;
      state.pictures++;
      pictureWaiters.forEach((w) => w.resolve());
      pictureWaiters = [];
    });
  }

  function startRun() {
    const program = select.value;
    const thisRun = {
      program,
      typed: [],                 // bytes typed and not yet read
      script: script === null ? null : new TextEncoder().encode(script),
      scriptAt: 0,
      pending: null,             // the program's wait, while it waits
      keyAt: null,
      shown: false,
      module: null,
    };
    run = thisRun;
    state.phase = 'running';
    state.exitCode = null;
    state.shownInputs = -1;
    state.runs++;
    status.textContent = `${program} is running` + (script === null ? '; type into the terminal.' : ' the keys from the address.');
    errorFile.hidden = true;
    screenText.textContent = '';
    explainRow.hidden = true;
    document.getElementById('help').textContent = programs[program].help;
    term.reset();

    const wake = (how) => {
      const pending = thisRun.pending;
      if (pending === null) return;
      thisRun.pending = null;
      clearTimeout(pending.timer);
      state.phase = 'running';
      try {
        pending.wakeUp(how);
      } catch (e) {
        // The program's exit unwinds through here; it has said how it ended.
        if (!(e && e.name === 'ExitStatus')) throw e;
      }
    };
    const page = {
      output(bytes) {
        if (run === thisRun) send(bytes);
      },
      take(capacity) {
        if (thisRun.script !== null) {
          if (thisRun.scriptAt >= thisRun.script.length) return null;
          const bytes = thisRun.script.subarray(thisRun.scriptAt, thisRun.scriptAt + capacity);
          thisRun.scriptAt += bytes.length;
          return bytes;
        }
        const bytes = Uint8Array.from(thisRun.typed.splice(0, capacity));
        if (bytes.length > 0) {
          state.inputs++;
          thisRun.shown = false;
        }
        return bytes;
      },
      wait(millis, onInput, wakeUp) {
        if (onInput && thisRun.typed.length > 0) {
          wakeUp(0);
          return;
        }
        thisRun.pending = {
          wakeUp, onInput,
          timer: millis >= 0 ? setTimeout(() => wake(1), millis) : null,
        };
        // A delay shows each picture for a while; of the two waits for a
        // key, the second, after a pause, shows nothing new.
        state.phase = onInput ? 'waiting' : 'showing';
        if (thisRun.keyAt !== null) state.keyToSentMs = performance.now() - thisRun.keyAt;
        if (!onInput || !thisRun.shown) pictureShown(thisRun);
        thisRun.shown = onInput;
      },
      finished(code, text) {
        finished(thisRun, code, text);
      },
      // A line of words on what the last step did, on the row under the
      // terminal, for a program that narrates its steps.
      explain(words) {
        if (run !== thisRun) return;
        explainRow.textContent = words;
        explainRow.hidden = words === '';
      },
    };
    thisRun.input = (data) => {
      if (run !== thisRun || state.phase === 'ended') return;
      if (thisRun.script !== null) {
        // Over scripted keys only a break counts, as Ctrl-C does over piped ones.
        if (data.includes('\x03')) wake(2);
        return;
      }
      for (const byte of new TextEncoder().encode(data)) thisRun.typed.push(byte);
      thisRun.keyAt = performance.now();
      if (thisRun.pending !== null && thisRun.pending.onInput) wake(0);
    };
    state.startedMs = performance.now();
    state.endedMs = null;
    // The module is this object, filled in; a run may end before its promise
    // settles (scripted keys are played as the module starts).
    thisRun.module = {
      arguments: [program, String(rows), script === null ? 'typed' : 'scripted', String(delay)],
      thisProgram: '/' + program,
      page,
      print: () => {},
      printErr: (text) => console.warn(text),
      onAbort: (what) => {
        if (run === thisRun) status.textContent = `${program} failed in the page: ${what}`;
      },
    };
    createTreeProgram(thisRun.module);
  }

  term.onData((data) => {
    if (run !== null && run.input) run.input(data);
  });
  document.getElementById('run-again').addEventListener('click', () => {
    startRun();
    term.focus();
  });
  select.addEventListener('change', () => {
    startRun();
    term.focus();
  });

  window.treePage = {
    state,
    term,
    // Resolves at the picture of the keys typed after this call (a wait for
    // a key, or the end); at once when the run has ended.
    nextPicture() {
      if (state.phase === 'ended') return new Promise((resolve) => drawn(resolve));
      return new Promise((resolve) => pictureWaiters.push({ after: state.inputs, resolve }));
    },
    // Resolves once the program waits for a key with its picture drawn, or has ended.
    idle() {
      if (state.phase === 'ended') return new Promise((resolve) => drawn(resolve));
      if (state.phase === 'waiting' && state.shownInputs === state.inputs) return Promise.resolve();
      return new Promise((resolve) => pictureWaiters.push({ after: -1, resolve }));
    },
    // Every cell of the terminal: its character, and its ink and paper as
    // PC colour numbers (the terminal's defaults are the start window's).
    cells() {
      const fromAnsi = [0, 4, 2, 6, 1, 5, 3, 7];
      const pc = (n) => (n < 8 ? fromAnsi[n] : 8 + fromAnsi[n - 8]);
      const buffer = term.buffer.active;
      const cell = buffer.getNullCell();
      const grid = [];
      for (let y = 0; y < term.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const row = [];
        for (let x = 0; x < term.cols; x++) {
          line.getCell(x, cell);
          row.push({
            ch: cell.getChars() || ' ',
            ink: cell.isFgDefault() ? 7 : cell.isFgPalette() ? pc(cell.getFgColor()) : -1,
            paper: cell.isBgDefault() ? 0 : cell.isBgPalette() ? pc(cell.getBgColor()) : -1,
          });
        }
        grid.push(row);
      }
      return grid;
    },
    cursor() {
      const buffer = term.buffer.active;
      return { column: buffer.cursorX, row: buffer.cursorY };
    },
    // The terminal's rows as text, trailing blanks cut.
    lines() {
      const buffer = term.buffer.active;
      const out = [];
      for (let y = 0; y < term.rows; y++) out.push(buffer.getLine(buffer.viewportY + y).translateToString(true));
      return out;
    },
  };

  startRun();
  term.focus();
})();
