// What the page shows: the choice of program, the terminal (xterm.js) in the
// PC's colours, the words under it, the line on how a run ended, the error
// file to download, the last screen as text, and Run again.
'use strict';

(function (parts) {
  // What to type, for each program.
  const help = {
    treebuild: 'Type a key of up to 6 characters and press Enter; Backspace erases. The line 00 ends the program.',
    treeedit: 'Type +ab to insert the key ab, -ab to delete it, and press Enter; any other line ends the program.',
    baltree: 'Type a key of up to 6 characters and press Enter; Backspace erases. The line 00 ends the program.',
  };

  // The terminal's sixteen colours, named in its (ANSI) order, each the PC
  // colour the programs send there as VGA shows it; its own ink and paper
  // those of the programs' start window.
  const ansiNames = [
    'black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
    'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta', 'brightCyan', 'brightWhite',
  ];
  function theme({ vga, ansiOfPc, start }) {
    const colours = { background: vga[start.paper], foreground: vga[start.ink], cursor: vga[start.ink] };
    vga.forEach((rgb, pc) => { colours[ansiNames[ansiOfPc[pc]]] = rgb; });
    return colours;
  }

  // The page as the address sets it up: `rows` of terminal, `program` chosen
  // where it names one; `notes`, on what of the address was replaced, end
  // every status line.
  parts.view = function (settings) {
    const { program, rows, notes, annotate } = settings;
    const select = document.getElementById('program');
    const status = document.getElementById('status');
    const errorFile = document.getElementById('error-file');
    const screenText = document.getElementById('screen-text');
    const explainRow = document.getElementById('explain');
    const stepControls = document.getElementById('step-controls');
    if (Object.hasOwn(help, program)) select.value = program;
    const say = (text) => {
      status.textContent = [text, ...notes].join(' ');
    };
    const saves = parts.saves(settings);
    const annotateSwitch = document.getElementById('annotate');
    annotateSwitch.checked = annotate;
    const treeView = parts.treeView();
    let treeJson = null;  // the tree to show after the next frame
    let treeShown = Promise.resolve();

    const term = new Terminal({
      cols: 80,
      rows: rows,
      theme: theme(createTreeProgram.model.colours),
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
    // Tab and Shift+Tab move the focus on, as anywhere on a page: the
    // programs drop a tab and it moves no step, so no key loses by it.
    term.attachCustomKeyEventHandler((e) => e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey);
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

    // What has been written to the terminal, counted, and how much of it
    // the terminal has taken into its cells, and when.
    const output = { sent: 0, parsed: 0, parsedAt: 0, waiters: [] };

    const restart = (start) => () => {
      start();
      term.focus();
    };

    return {
      term,
      renderer,      // 'webgl', or 'dom' where the browser has no WebGL
      chosen: () => select.value,
      annotated: () => annotateSwitch.checked,
      onKeys: (handler) => term.onData(handler),
      // Run again, and a program chosen, start a run with the keys in the terminal.
      onRestart(start) {
        document.getElementById('run-again').addEventListener('click', restart(start));
        select.addEventListener('change', restart(start));
        annotateSwitch.addEventListener('change', restart(start));
      },
      focus: () => term.focus(),
      // The step controls each send the key --step has for the same.
      onStepKeys(handler) {
        stepControls.querySelectorAll('button[data-key]').forEach((button) =>
          button.addEventListener('click', () => handler(button.dataset.key)));
      },
      // Where a session from the address is, and that step's words.
      stepped({ shown, last, words, playing, pace }) {
        stepControls.hidden = false;
        document.getElementById('step-where').textContent = `step ${shown}` + (last >= 0 ? ` of ${last}` : '');
        document.getElementById('step-play').textContent = playing ? 'Pause' : 'Play';
        document.getElementById('step-pace').textContent = `${pace} ms a step`;
        explainRow.textContent = words;
        saves.stepped({ shown, pace });
      },

      started(program, scripted) {
        say(`${program} is running` + (scripted ? ' the keys from the address.' : '; type into the terminal.'));
        errorFile.hidden = true;
        screenText.textContent = '';
        explainRow.textContent = '';
        stepControls.hidden = true;
        document.getElementById('help').textContent = help[program];
        saves.started(program);
        term.reset();
      },
      // A step to save: its figure for the handout, and the handout's close.
      step: (figure, closing) => saves.step(figure, closing),
      write(bytes) {
        const n = ++output.sent;
        term.write(bytes, () => {
          output.parsed = n;
          output.parsedAt = performance.now();
          if (output.parsed === output.sent) output.waiters.splice(0).forEach((w) => w());
        });
      },
      // Once all that was written is in the terminal's cells, and then
      // painted at the next frame: the callback has both times.
      whenDrawn(callback) {
        const paint = () => {
          const parsed = output.parsedAt;
          requestAnimationFrame(() => callback(performance.now(), parsed));
        };
        if (output.parsed === output.sent) paint();
        else output.waiters.push(paint);
      },
      // A line of words on what the last step did, on the row under the
      // terminal, for a program that narrates its steps.
      explain(words) {
        explainRow.textContent = words;
      },
      // The tree after each line, and the screen each line is read on.
      // Once the picture's frame is painted: a big tree's outline takes
      // longer to lay out than the picture. Scripted keys without a delay may
      // bring many trees by then: the last of them is shown.
      tree(json) {
        if (treeJson === null) {
          treeShown = new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => {
            const root = JSON.parse(treeJson);
            treeJson = null;
            treeView.show(root);
            resolve();
          }, 0)));
        }
        treeJson = json;
      },
      // Resolves once the outline and the traversals show the last tree sent.
      treeShown: () => treeShown,
      screen(text) {
        screenText.textContent = text;
      },
      // `meaning` is the module's word on `code`; `readFile` reads the
      // run's memory file system, where a run-time error report leaves its file.
      ended(program, code, meaning, text, readFile) {
        say(`${program} ended with exit code ${code}: ${meaning}.`);
        screenText.textContent = text;
        try {
          const bytes = readFile('ERRORINF.$$$');
          errorFile.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
          errorFile.hidden = false;
        } catch (e) {
          // None: the run wrote none, or could not, as its report says.
        }
      },
      failed(program, what) {
        say(`${program} failed in the page: ${what}`);
      },
    };
  };
})(window.pageParts = window.pageParts || {});
