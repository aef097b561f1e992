// What tests and the measurements read of the page (window.treePage): the
// run's state and times, promises for its pictures, the terminal's cells.
'use strict';

(function (parts) {
  // `view` is the page's view, whose terminal the hooks read. `watch` goes to
  // the bridge, which tells it each step of a run; `api` is window.treePage.
  parts.hooks = function (view) {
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
      step: null,           // keys from the address: { shown, last (-1 until known), words, playing, pace }
      steps: 0,             // the steps shown, each once the terminal has drawn it
    };
    state.renderer = view.renderer;
    let pictureWaiters = [];
    let current = null;     // the marks of the run there is

    // A picture counts for the waiters that came before the input it shows.
    function pictureShown(marks) {
      const inputs = state.inputs;
      view.whenDrawn((now, parsed) => {
        if (current !== marks) return;
        if (state.firstPictureMs === null) state.firstPictureMs = now;
        if (marks.keyAt !== null) {
          state.keyToPictureMs = now - marks.keyAt;
          state.keyToTerminalMs = Math.max(parsed - marks.keyAt, 0);
          marks.keyAt = null;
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

    const watch = {
      // A run's module is asked for; what follows is that run's.
      started() {
        const marks = {
          keyAt: null,  // when the last key was typed, until its picture is drawn
          shown: false, // a wait for a key since the last typed keys were read
        };
        current = marks;
        state.phase = 'running';
        state.exitCode = null;
        state.shownInputs = -1;
        state.runs++;
        state.startedMs = performance.now();
        state.endedMs = null;
        state.step = null;
        return {
          stepped(where) {
            view.whenDrawn(() => {
              if (current !== marks) return;
              state.step = where;
              state.steps++;
            });
          },
          woke() {
            state.phase = 'running';
          },
          waiting(onInput) {
            // A delay shows each picture for a while; of the two waits for a
            // key, the second, after a pause, shows nothing new.
            state.phase = onInput ? 'waiting' : 'showing';
            if (marks.keyAt !== null) state.keyToSentMs = performance.now() - marks.keyAt;
            if (!onInput || !marks.shown) pictureShown(marks);
            marks.shown = onInput;
          },
          took() {
            state.inputs++;
            marks.shown = false;
          },
          typed() {
            marks.keyAt = performance.now();
          },
          ended(code) {
            state.phase = 'ended';
            state.exitCode = code;
            state.endedMs = performance.now();
            view.whenDrawn(() => {
              if (current !== marks) return;
              state.pictures++;
              pictureWaiters.forEach((w) => w.resolve());
              pictureWaiters = [];
            });
          },
        };
      },
    };

    const term = view.term;
    const api = {
      state,
      term,
      // Resolves at the picture of the keys typed after this call (a wait for
      // a key, or the end); at once when the run has ended.
      nextPicture() {
        if (state.phase === 'ended') return new Promise((resolve) => view.whenDrawn(resolve));
        return new Promise((resolve) => pictureWaiters.push({ after: state.inputs, resolve }));
      },
      // Resolves once the program waits for a key with its picture drawn, or has ended.
      idle() {
        if (state.phase === 'ended') return new Promise((resolve) => view.whenDrawn(resolve));
        if (state.phase === 'waiting' && state.shownInputs === state.inputs) return Promise.resolve();
        return new Promise((resolve) => pictureWaiters.push({ after: -1, resolve }));
      },
      // Every cell of the terminal: its character, and its ink and paper as
      // PC colour numbers (the terminal's defaults are the start window's).
      cells() {
        const { pcOfAnsi, start } = createTreeProgram.model.colours;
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
              ink: cell.isFgDefault() ? start.ink : cell.isFgPalette() ? pcOfAnsi[cell.getFgColor()] : -1,
              paper: cell.isBgDefault() ? start.paper : cell.isBgPalette() ? pcOfAnsi[cell.getBgColor()] : -1,
            });
          }
          grid.push(row);
        }
        return grid;
      },
      // Resolves once the outline and the traversals show the tree as it stands.
      treeShown: () => view.treeShown(),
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
    return { watch, api };
  };
})(window.pageParts = window.pageParts || {});
