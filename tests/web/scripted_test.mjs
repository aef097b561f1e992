// Keys from the page's address, played as piped keys are: the page's text of
// the last screen is the native program's piped output byte for byte, its
// terminal the native --frames --color=always last picture cell for cell,
// its row of words the native --explain's last line, and a delay paces the
// pictures as --delay does.
import * as t from './page_support.mjs';

const opts = t.options();
const rng = t.random(t.seed());

function randomKeys(program) {
  let keys = '';
  for (let i = 6 + rng.int(20); i > 0; i--) {
    if (program === 'treeedit') keys += rng.pick('+++-') + rng.pick('abcd') + rng.pick('abcd') + '\n';
    else for (let n = 1 + rng.int(7); n > 0; n--) keys += rng.pick('abcdefghij0123 ');
    if (program !== 'treeedit') keys += '\n';
  }
  // Half the time the end of the keys ends the run, as the end of a pipe does.
  return rng.next() < 0.5 ? keys : keys + (program === 'treeedit' ? 'x\n' : '00\n');
}

// Ctrl-C, Ctrl-Z and an arrow key's sequence in piped keys change nothing;
// a line cut off by the end of the keys is dropped; CR LF is one line end.
const fixed = [
  ['baltree', 'm\nf\nc\n00\n'],
  ['baltree', 'm\nf\nt\nh\ng\nk\n'],
  ['treebuild', 'm\nf\x03t\n\x1a\x1b[Ah\r\nzz'],
  ['treeedit', '+ba\n+ab\n+bz\n-ba\nx\n'],
  ['treeedit', '+mm\n-mm\n+\x7fab\n'],
];

async function scripted(browser, program, keys, delay) {
  const piped = t.native(opts, program, [], keys);
  const framed = t.frames(t.native(opts, program, ['--frames', '--color=always'], keys).stdout);
  const started = Date.now();
  const page = await t.open(browser, opts, `program=${program}&keys=${encodeURIComponent(keys)}` + (delay ? `&delay=${delay}` : ''));
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  await t.idle(page);
  const took = Date.now() - started;
  const problems = [];
  const shown = await t.text(page, 'screen-text');
  if (shown !== piped.stdout) problems.push(`screen-text differs from the piped output:\n${shown}\n--- native:\n${piped.stdout}`);
  problems.push(...t.differences(await t.cells(page), framed[framed.length - 1]));
  // The row under the terminal holds the words the native program gives last.
  const words = t.native(opts, program, ['--explain'], keys).stderr.split('\n').filter((l) => l !== '');
  const told = await t.text(page, 'explain');
  if (told !== (words.at(-1) ?? '')) problems.push(`the words under the terminal: ${JSON.stringify(told)}, native ${JSON.stringify(words.at(-1))}`);
  const state = await t.pageState(page);
  if (state.exitCode !== piped.status) problems.push(`exit code ${state.exitCode}, native ${piped.status}`);
  const status = await t.text(page, 'status');
  if (!status.includes(`exit code ${piped.status}:`)) problems.push(`status line: ${status}`);
  // A picture at each line's start, each shown for the delay.
  const lines = keys.split('\n').length;
  if (delay && took < lines * delay) problems.push(`took ${took} ms for ${lines} line starts of ${delay} ms`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// The delay shows each picture: partway through, the terminal shows an
// earlier step, not yet the last.
async function pacedPictures(browser) {
  const keys = 'm\nf\nt\n00\n';
  const framed = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], keys).stdout);
  const page = await t.open(browser, opts, `program=treebuild&delay=400&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction(() => treePage.state.pictures >= 3, { timeout: 30000 });
  const problems = t.differences(await t.cells(page), framed[2]).map((d) => `partway: ${d}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  await page.close();
  return problems;
}

// A run left for another while its keys play at a pace ends unseen: the
// run chosen after it keeps the status line, the text and the state.
async function leftForAnother(browser) {
  const keys = 'm\nf\nc\n00\n';
  const page = await t.open(browser, opts, `program=baltree&delay=300&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction(() => treePage.state.pictures >= 1, { timeout: 30000 });
  await page.select('#program', 'treeedit');
  // treeedit ends on the first line, m; baltree's keys would take 1.2 s more.
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const problems = [];
  const status = await t.text(page, 'status');
  if (!status.startsWith('treeedit ended with exit code 0')) problems.push(`status line: ${status}`);
  const piped = t.native(opts, 'treeedit', [], keys);
  if ((await t.text(page, 'screen-text')) !== piped.stdout) problems.push(`screen-text: ${await t.text(page, 'screen-text')}`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Run again while the keys play at a pace: the old run ends there. The new
// run's pictures come in their order, each shown for the delay, and nothing
// of the old run (a later picture, its end) comes between them.
async function runAgainWhilePaced(browser) {
  const keys = 'm\nf\nc\nd\n00\n';
  const delay = 250;
  const framed = t.frames(t.native(opts, 'baltree', ['--frames', '--color=always'], keys).stdout);
  const page = await t.open(browser, opts, `program=baltree&delay=${delay}&keys=${encodeURIComponent(keys)}`);
  // At the last line's start, the old run's end one delay away.
  const lines = keys.split('\n').length - 1;
  await page.waitForFunction((n) => treePage.state.pictures >= n, { timeout: 30000 }, lines);
  await page.click('#run-again');
  const seen = [];
  for (;;) {
    const [cells, state, status] = await Promise.all([t.cells(page), t.pageState(page), t.text(page, 'status')]);
    const at = framed.findIndex((f) => t.differences(cells, f, 1).length === 0);
    if (at >= 0 && seen.at(-1) !== at) seen.push(at);
    if (state.phase === 'ended') {
      const problems = [];
      // A picture at each line's start, each shown for the delay, from the new run's start.
      if (state.endedMs - state.startedMs < lines * delay) problems.push(`ended ${Math.round(state.endedMs - state.startedMs)} ms after Run again`);
      if (seen.some((k, i) => i > 0 && k < seen[i - 1])) problems.push(`pictures in the order ${seen.join(', ')}`);
      if (state.runs !== 2) problems.push(`${state.runs} runs`);
      if (!status.startsWith('baltree ended with exit code 0')) problems.push(`status line: ${status}`);
      problems.push(...page.errors);
      await page.close();
      return problems;
    }
    if (!status.startsWith('baltree is running')) {
      await page.close();
      return [`the status line while the new run plays: ${status}`];
    }
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
}

// The terminal's rows as asked, within 25 to 50: baltree takes them, the
// others keep 25; a shallow tree's picture is the same above, the start
// window's blank rows below.
async function terminalRows(browser, program, asked, rows) {
  const keys = program === 'treeedit' ? '+mm\n+ff\n+cc\nx\n' : 'm\nf\nc\n00\n';
  const piped = t.native(opts, program, [], keys);
  const page = await t.open(browser, opts, `program=${program}&rows=${asked}&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  const expected = program === 'baltree' ? piped.stdout + '\n'.repeat(rows - 25) : piped.stdout;
  const problems = [];
  if ((await t.text(page, 'screen-text')) !== expected) problems.push(`screen-text: ${await t.text(page, 'screen-text')}`);
  const got = await page.evaluate(() => treePage.term.rows);
  if (got !== rows) problems.push(`${got} rows, not ${rows}`);
  await page.close();
  return problems;
}

// Scripted keys that fill the heap: the page fills it at the same key as the
// terminal's program, so its text is the native piped output byte for byte,
// the report included; baltree's error file offered.
async function scriptedHeapFull(browser, program, count) {
  const keys = new Set();
  while (keys.size < count) keys.add(Array.from({ length: 6 }, () => rng.pick('abcdefghijklmnopqrstuvwxyz')).join(''));
  const lines = [...keys].join('\n') + '\n';
  const piped = t.native(opts, program, [], lines);
  const page = await t.open(browser, opts, `program=${program}&keys=${encodeURIComponent(lines)}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  const problems = [];
  const shown = await t.text(page, 'screen-text');
  if (shown !== piped.stdout) problems.push(`screen-text differs from the piped output:\n${shown.slice(-400)}\n--- native:\n${piped.stdout.slice(-400)}`);
  const status = await t.text(page, 'status');
  if (!status.includes(`exit code ${piped.status}: the heap is full`) || status.includes('Ctrl-C')) problems.push(status);
  if (program === 'baltree' && (await page.evaluate(() => document.getElementById('error-file').hidden))) problems.push('no error file offered');
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const checks = fixed.map(([program, keys]) => [`${program} ${JSON.stringify(keys)}`, () => scripted(browser, program, keys)]);
for (const program of ['treebuild', 'treeedit', 'baltree']) {
  for (let i = 0; i < 2; i++) {
    const keys = randomKeys(program);
    checks.push([`${program} random ${JSON.stringify(keys)}`, () => scripted(browser, program, keys)]);
  }
}
checks.push(['baltree with a delay of 150 ms', () => scripted(browser, 'baltree', 'm\nf\nc\n00\n', 150)]);
checks.push(['treebuild with a delay: the pictures in turn', () => pacedPictures(browser)]);
for (const [program, asked, rows] of [['baltree', 40, 40], ['treeedit', 40, 40], ['baltree', 24, 25], ['baltree', 51, 50]])
  checks.push([`${program} asked for ${asked} rows`, () => terminalRows(browser, program, asked, rows)]);
for (const [program, count] of [['baltree', 600], ['treebuild', 3000]])
  checks.push([`${program}: the heap full from the address, at the terminal's key`, () => scriptedHeapFull(browser, program, count)]);
checks.push(['a paced run left for another ends unseen', () => leftForAnother(browser)]);
checks.push(['Run again while the keys play at a pace ends the old run', () => runAgainWhilePaced(browser)]);
const code = await t.runChecks(checks);
await close();
process.exit(code);
