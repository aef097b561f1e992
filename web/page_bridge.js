// The page's side of a run: it starts the program's module
// (tree_programs.js, built with emscripten), hands it the keys typed or
// scripted from the address, wakes it from its waits, and hears its end.
// src/web/page_io.js is the module's side of each call.
'use strict';

(function (parts) {
  // What wakes the program from page_wait, which returns it as it is given:
  // enum PageWake in src/web/page_io.hpp, the same names and numbers.
  parts.PageWake = Object.freeze({ kPageInput: 0, kPageTimeUp: 1, kPageBreak: 2 });
  const { kPageInput, kPageTimeUp, kPageBreak } = parts.PageWake;

  // `view` shows the run; `watch` hears each step of its life (the test and
  // timing hooks); `rows`, `script` (lines played as piped keys are, or
  // null), `delay` and `step` are the address's. Keys from the address are
  // taken a step at a time, as --step takes them; keys typed then are the
  // steps' keys.
  parts.bridge = function (view, watch, { rows, script, delay, step }) {
    let run = null;

    function start(program) {
      // A run left for another is never woken again: its timers go, and
      // nothing it does later reaches the page.
      if (run !== null && run.pending !== null) clearTimeout(run.pending.timer);
      const thisRun = {
        program,
        typed: [],                 // bytes typed and not yet read
        script: script === null ? null : new TextEncoder().encode(script),
        scriptAt: 0,
        pending: null,             // the program's wait, while it waits
        ended: false,              // keys typed then go only to the steps
        stepTyped: [],             // bytes typed for the steps and not yet taken
        module: null,
      };
      run = thisRun;
      view.started(program, script !== null);
      let seen = null;

      const wake = (how) => {
        const pending = thisRun.pending;
        if (pending === null || run !== thisRun) return;
        thisRun.pending = null;
        clearTimeout(pending.timer);
        if (!thisRun.ended) seen.woke();
        try {
          pending.wakeUp(how);
        } catch (e) {
          // The program's exit unwinds through here; it has said how it ended.
          if (!(e && e.name === 'ExitStatus')) throw e;
        }
      };
      const page = {
        output(bytes) {
          if (run === thisRun) view.write(bytes);
        },
        take(capacity) {
          if (thisRun.script !== null) {
            if (thisRun.scriptAt >= thisRun.script.length) return null;
            const bytes = thisRun.script.subarray(thisRun.scriptAt, thisRun.scriptAt + capacity);
            thisRun.scriptAt += bytes.length;
            return bytes;
          }
          const bytes = Uint8Array.from(thisRun.typed.splice(0, capacity));
          if (bytes.length > 0) seen.took();
          return bytes;
        },
        wait(millis, onInput, wakeUp) {
          if (run !== thisRun) return;
          if (onInput && thisRun.typed.length > 0) {
            wakeUp(kPageInput);
            return;
          }
          thisRun.pending = {
            wakeUp, onInput,
            timer: millis >= 0 ? setTimeout(() => wake(kPageTimeUp), millis) : null,
          };
          if (!thisRun.ended) seen.waiting(onInput);
        },
        finished(code, text, meaning) {
          thisRun.ended = true;
          if (run !== thisRun) return;
          seen.ended(code);
          view.ended(program, code, meaning, text, (name) => thisRun.module.FS.readFile(name));
        },
        explain(words) {
          if (run === thisRun) view.explain(words);
        },
        stepKeys(capacity) {
          return Uint8Array.from(thisRun.stepTyped.splice(0, capacity));
        },
        stepped(shown, last, words, playing, pace) {
          if (run !== thisRun) return;
          const where = { shown, last, words, playing, pace };
          view.stepped(where);
          seen.stepped(where);
        },
        tree(json) {
          if (run === thisRun) view.tree(json);
        },
        screen(text) {
          if (run === thisRun) view.screen(text);
        },
        step(figure, closing) {
          if (run === thisRun) view.step(figure, closing);
        },
      };
      thisRun.input = (data) => {
        if (run !== thisRun || (thisRun.ended && thisRun.script === null)) return;
        if (thisRun.script !== null) {
          // Over scripted keys a break counts, as Ctrl-C does over piped
          // ones, and the rest move the steps; a wait they cut short takes them.
          if (data.includes('\x03')) {
            wake(kPageBreak);
            return;
          }
          for (const byte of new TextEncoder().encode(data)) thisRun.stepTyped.push(byte);
          wake(kPageInput);
          return;
        }
        for (const byte of new TextEncoder().encode(data)) thisRun.typed.push(byte);
        seen.typed();
        if (thisRun.pending !== null && thisRun.pending.onInput) wake(kPageInput);
      };
      seen = watch.started();
      // The module is this object, filled in; a run may end before its promise
      // settles (scripted keys are played as the module starts).
      thisRun.module = {
        arguments: [program, String(rows), script === null ? 'typed' : 'scripted', String(delay), String(step),
          view.annotated() ? 'annotate' : 'plain'],
        thisProgram: '/' + program,
        page,
        print: () => {},
        printErr: (text) => console.warn(text),
        onAbort: (what) => {
          if (run === thisRun) view.failed(program, what);
        },
      };
      createTreeProgram(thisRun.module);
    }

    return {
      start,
      // Keys typed into the terminal, or sent by the step controls, for the run there is.
      input(data) {
        if (run !== null) run.input(data);
      },
    };
  };
})(window.pageParts = window.pageParts || {});
