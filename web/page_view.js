// What the page shows: the choice of program, the terminal (xterm.js) in the
// PC's colours, the words under it, the line on how a run ended, the error
// file to download, the last screen as text, and Run again.
'use strict';

(function (parts) {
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

  function meaning(program, code) {
    return programs[program][code] || 'not a code the program ends with';
  }

  // The page as the address sets it up: `rows` of terminal, `program` chosen
  // where it names one.
  parts.view = function ({ program, rows }) {
    const select = document.getElementById('program');
    const status = document.getElementById('status');
    const errorFile = document.getElementById('error-file');
    const screenText = document.getElementById('screen-text');
    const explainRow = document.getElementById('explain');
    if (programs[program]) select.value = program;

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
      onKeys: (handler) => term.onData(handler),
      // Run again, and a program chosen, start a run with the keys in the terminal.
      onRestart(start) {
        document.getElementById('run-again').addEventListener('click', restart(start));
        select.addEventListener('change', restart(start));
      },
      focus: () => term.focus(),

      started(program, scripted) {
        status.textContent = `${program} is running` + (scripted ? ' the keys from the address.' : '; type into the terminal.');
        errorFile.hidden = true;
        screenText.textContent = '';
        explainRow.hidden = true;
        document.getElementById('help').textContent = programs[program].help;
        term.reset();
      },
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
        explainRow.hidden = words === '';
      },
      // `readFile` reads the run's memory file system.
      ended(program, code, text, readFile) {
        status.textContent = `${program} ended with exit code ${code}: ${meaning(program, code)}.`;
        screenText.textContent = text;
        if (code === 150) {
          try {
            const bytes = readFile('ERRORINF.$$$');
            errorFile.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
            errorFile.hidden = false;
          } catch (e) {
            // Not created: the report on the terminal says so.
          }
        }
      },
      failed(program, what) {
        status.textContent = `${program} failed in the page: ${what}`;
      },
    };
  };
})(window.pageParts = window.pageParts || {});
