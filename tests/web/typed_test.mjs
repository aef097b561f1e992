// Keys typed into the page's terminal, line by line: after each line every
// cell of the terminal (character, ink, paper) is the native program's
// --frames --color=always picture for the same keys.
import * as t from './page_support.mjs';

const opts = t.options();
const rng = t.random(t.seed());

// '\b' is Backspace, '\x1b' Escape and a pause; the last line ends the run.
const fixed = {
  treebuild: [
    ['m', 'f', 't', 'h', 'g', 'k', '00'],
    ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', '00'],                  // deep nodes share the corner box
    ['abcdefgh', 'ab\b\bzz', ' a b', 'é☺', 'zz', '\b\b00'],               // long, erased, blanks, CP437, repeated
    ['\x1ba', 'b\x1b', '00'],                                               // a lone Escape does nothing
  ],
  treeedit: [
    ['+ba', '+ab', '+bz', '-ba', 'x'],
    ['+mm', '+cc', '+xx', '-zz', '+cc', '-mm', '-cc', '+a\bb', ''],        // absent, present, root with one child
  ],
  baltree: [
    ['m', 'f', 'c', 't', 'x', 'a', 'b', 'p', 'o', '00'],                   // each of the four rotations
    ['m', 'f', 't', 'h', 'g', 'k', '00'],
  ],
};

function randomSession(program) {
  const lines = [];
  const count = 8 + rng.int(10);
  for (let i = 0; i < count; i++) {
    if (program === 'treeedit') {
      lines.push(rng.pick('++-') + rng.pick('abc') + rng.pick('abc'));
    } else {
      let key = '';
      for (let n = 1 + rng.int(7); n > 0; n--) key += rng.next() < 0.1 ? '\b' : rng.pick('abcdefgh0123 ');
      lines.push(key);
    }
  }
  lines.push(program === 'treeedit' ? 'q' : '00');
  return lines;
}

async function session(browser, program, lines) {
  const expected = t.frames(t.native(opts, program, ['--frames', '--color=always'], lines.map(t.lineBytes).join('')).stdout);
  const page = await t.open(browser, opts, `program=${program}`);
  const problems = [];
  const compare = async (what, frame) => {
    const diff = t.differences(await t.cells(page), frame);
    if (diff.length > 0) problems.push(`${what}:`, ...diff);
  };
  await compare('start screen', expected[0]);
  // A random line can end the run before the last (treebuild's `00c` and
  // Backspace is `00`): the native frames say where, and the page ends there too.
  const ends = Math.min(lines.length, expected.length - 1);
  for (let i = 0; i < ends && problems.length === 0; i++)
    await t.typeLine(page, lines[i]).then(() => compare(`after line ${i + 1} ${JSON.stringify(lines[i])}`, expected[i + 1]));
  const state = await t.pageState(page);
  if (problems.length === 0 && (state.phase !== 'ended' || state.exitCode !== 0))
    problems.push(`the run did not end with 0 after line ${ends}, where the native one ended: ${JSON.stringify(state)}`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// An arrow's bytes in two key events, the second while the program waits
// for the rest of the sequence: one key, as the native program reads them
// piped (an arrow moves nothing), not a lone Escape and two characters.
async function splitSequence(browser) {
  const expected = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], 'ab\x1b[Dc\n').stdout);
  const page = await t.open(browser, opts, 'program=treebuild');
  await page.keyboard.type('ab');
  await t.idle(page);
  await page.evaluate(() => {
    treePage.term.input('\x1b');
    treePage.term.input('[D');
  });
  await t.typeLine(page, 'c');
  const problems = t.differences(await t.cells(page), expected[1]);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// What the other checks stand on: idle resolves with the picture of the
// keys given in the terminal's cells. Typed keys hide a slip there, as the
// terminal takes in at once what comes back to them; keys not marked as
// typed leave it to a later task, and the cells are read before that.
async function idleAfterLines(browser) {
  const expected = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], 'm\nf\n').stdout);
  const page = await t.open(browser, opts, 'program=treebuild');
  const cells = await page.evaluate(() => {
    treePage.term.input('m\rf\r', false);
    return treePage.idle().then(() => treePage.cells());
  });
  const problems = t.differences(cells, expected[2]);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// The terminal's palette, which the cells, read as palette numbers, do not
// show: each PC colour as VGA shows it, at the place the programs send it,
// and the start window's light grey on black as the terminal's own colours.
async function palette(browser) {
  const vga = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
  };
  const page = await t.open(browser, opts, 'program=treebuild');
  const theme = await page.evaluate(() => treePage.term.options.theme);
  const problems = Object.entries(vga).filter(([name, rgb]) => theme[name] !== rgb)
    .map(([name, rgb]) => `${name}: ${theme[name]}, not ${rgb}`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// A delay in the address is for scripted keys: typed ones, as on a
// terminal, get their pictures at once, the first picture too.
async function typedNotDelayed(browser) {
  const expected = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], 'm\nf\n').stdout);
  const began = Date.now();
  const page = await t.open(browser, opts, 'program=treebuild&delay=20000');
  await t.typeLine(page, 'm');
  await t.typeLine(page, 'f');
  const took = Date.now() - began;
  const problems = t.differences(await t.cells(page), expected[2]);
  if (took > 10000) problems.push(`two typed lines took ${took} ms`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const checks = [
  ['treebuild: typed keys not delayed', () => typedNotDelayed(browser)],
  ['the terminal in the PC\'s colours', () => palette(browser)],
  ['treebuild: an arrow in two key events', () => splitSequence(browser)],
  ['idle: the picture of two lines given at once in the cells', () => idleAfterLines(browser)],
];
for (const [program, sessions] of Object.entries(fixed)) {
  sessions.forEach((lines, i) => checks.push([`${program} fixed session ${i + 1}`, () => session(browser, program, lines)]));
  for (let i = 0; i < 2; i++) {
    const lines = randomSession(program);
    checks.push([`${program} random session ${i + 1} ${JSON.stringify(lines)}`, () => session(browser, program, lines)]);
  }
}
const code = await t.runChecks(checks);
await close();
process.exit(code);
