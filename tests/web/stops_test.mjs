// How runs stop in the page, as on a terminal: the heap full and Ctrl-C, each
// message at the cursor over the picture and the status line; baltree's error
// file offered for download; a run again starts afresh; the page's controls.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import * as t from './page_support.mjs';

const opts = t.options();
const rng = t.random(t.seed());

// Distinct keys, more than the heap holds.
function manyKeys(program, count) {
  const printable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');
  const seen = new Set();
  while (seen.size < count) {
    seen.add(program === 'treeedit' ? '+' + rng.pick(printable) + rng.pick(printable)
      : Array.from({ length: 6 }, () => rng.pick('abcdefghijklmnopqrstuvwxyz')).join(''));
  }
  return [...seen].map((k) => k + '\n').join('');
}

// `grid` with `lines` written over it from (column, row) on, in the
// terminal's own colours, as a terminal writes them: on to the next row at
// the right margin, each line after the first from column 0.
function overlay(grid, column, row, lines) {
  const out = grid.map((r) => r.map((c) => ({ ...c })));
  let [x, y] = [column, row];
  lines.forEach((line, i) => {
    if (i > 0) [x, y] = [0, y + 1];
    for (const ch of line) {
      if (x === 80) [x, y] = [0, y + 1];
      if (out[y]) out[y][x] = { ch, ink: 7, paper: 0 };
      x++;
    }
  });
  return out;
}

// Where the terminal first shows other than the picture.
function firstChange(cells, grid) {
  for (let y = 0; y < grid.length; y++)
    for (let x = 0; x < 80; x++) if (cells[y][x].ch !== grid[y][x].ch) return { column: x, row: y };
  return { column: 0, row: 0 };
}

// The heap fills at another key than in the native programs: a node holds
// two pointers, of 4 bytes in the page's WebAssembly and of 8 natively. So
// the terminal is held against the page's own text of the last screen,
// which the scripted tests hold against the native programs' output: the
// picture stays, the messages stand over it from the cursor on, and the
// status line says how the run ended.
async function heapFull(browser, program, count, messages, code) {
  const keys = manyKeys(program, count);
  const page = await t.open(browser, opts, `program=${program}`);
  const problems = [];
  // Typed all at once, as a paste is.
  await page.evaluate((k) => treePage.term.input(k.replace(/\n/g, '\r')), keys);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  await t.idle(page);
  const lines = (await t.text(page, 'screen-text')).split('\n');
  // Plain text: its characters only.
  const picture = t.frames(lines.slice(0, 25).join('\n') + '\n')[0].map((r) => r.map((c) => ({ ch: c.ch, ink: null, paper: null })));
  const onOutput = messages.filter((m) => !m.startsWith('Runtime Error')).map((m) => m + '\n').join('');
  if (lines.slice(25).join('\n') !== onOutput) problems.push(`the text ends ${JSON.stringify(lines.slice(25))}`);
  const cells = await t.cells(page);
  const at = firstChange(cells, picture);
  problems.push(...t.differences(cells, overlay(picture, at.column, at.row, messages)));
  const state = await t.pageState(page);
  if (state.exitCode !== code) problems.push(`exit code ${state.exitCode}`);
  const status = await t.text(page, 'status');
  // The cause that applied, not every cause the code may have.
  if (!status.includes(`exit code ${code}: the heap is full`) || status.includes('Ctrl-C')) problems.push(`status: ${status}`);
  problems.push(...page.errors);
  return { page, problems };
}

async function storageHeapFull(browser, program, count) {
  const { page, problems } = await heapFull(browser, program, count, ['Storage, Fatal error : Heap overflow'], 1);
  await page.close();
  return problems;
}

async function nearHeapFull(browser) {
  const { page, problems } = await heapFull(browser, 'baltree', 1000,
    ['NearHeapAllocate: Out Of Memory', 'Runtime Error - ERRORINF.$$$ Created'], 150);
  const file = await page.evaluate(async () => {
    const link = document.getElementById('error-file');
    if (link.hidden) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.download, text: String.fromCharCode(...bytes) };
  });
  if (file === null) problems.push('no error file offered');
  else if (file.name !== 'ERRORINF.$$$' || !/^([0-9A-F]{4})\/\1:[0-9A-F]{4} 0008\r\n\/baltree\r\n\x1a$/.test(file.text))
    problems.push(`error file ${JSON.stringify(file)}`);
  // The file is that run's: the next run offers none.
  await page.select('#program', 'treebuild');
  await t.idle(page);
  if (!(await page.evaluate(() => document.getElementById('error-file').hidden))) problems.push("treebuild offers baltree's error file");
  await page.close();
  return problems;
}

// Ctrl-C typed in the middle of a line: treebuild and treeedit report the
// place of the key wait at the cursor; baltree ends with nothing said.
async function ctrlC(browser, program, lines, partial) {
  const page = await t.open(browser, opts, `program=${program}`);
  for (const line of lines) await t.typeLine(page, line);
  await page.keyboard.type(partial);
  await t.idle(page);
  const before = await t.cells(page);
  const cursor = await page.evaluate(() => treePage.cursor());
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await t.idle(page);
  const problems = [];
  const after = await t.cells(page);
  const state = await t.pageState(page);
  const status = await t.text(page, 'status');
  let place = null;
  if (program === 'baltree') {
    problems.push(...t.differences(after, before));
    if (state.exitCode !== 130 || !status.includes('exit code 130: Ctrl-C')) problems.push(`status: ${status}`);
  } else {
    const line = after[cursor.row].slice(cursor.column).map((c) => c.ch).join('');
    const m = /^Run Time Error \[([0-9A-F]{8})\] User Break /.exec(line);
    if (m) place = m[1];
    problems.push(...t.differences(after, overlay(before, cursor.column, cursor.row, [m ? m[0] : 'Run Time Error [place] User Break '])));
    if (state.exitCode !== 1 || !status.includes('exit code 1: Ctrl-C (Run Time Error … User Break).') || status.includes('heap'))
      problems.push(`status: ${status}`);
  }
  problems.push(...page.errors);
  return { page, problems, place };
}

// Wherever the break comes, it is the key wait's place, the same in every run.
async function breaks(browser, program) {
  const a = await ctrlC(browser, program, [], '');
  const b = await ctrlC(browser, program, program === 'treeedit' ? ['+kk', '+aa', '-kk'] : ['kk', 'aa', 'zz'], 'q');
  const problems = [...a.problems, ...b.problems];
  if (a.place !== b.place) problems.push(`places ${a.place} and ${b.place}`);
  await a.page.close();
  await b.page.close();
  return problems;
}

// Scripted keys with a delay: Ctrl-C typed meanwhile stops the run at once,
// as it stops piped keys on a terminal.
async function breakInDelay(browser) {
  const page = await t.open(browser, opts, `program=treebuild&delay=2000&keys=${encodeURIComponent('m\nf\n00\n')}`);
  await page.keyboard.down('Control');
  await page.keyboard.press('c');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 1500 });
  await t.idle(page);
  const lines = await page.evaluate(() => treePage.lines());
  const problems = [];
  if (!lines.some((l) => /Run Time Error \[[0-9A-F]{8}\] User Break/.test(l))) problems.push(lines.join('\n'));
  if (lines[1].includes('m')) problems.push('the first key was played before the break');
  await page.close();
  return problems;
}

// After a stop, the button runs the program again from its start; the
// choice of program starts the one chosen; the terminal has the keys.
async function again(browser) {
  const problems = [];
  const { page } = await ctrlC(browser, 'treebuild', ['m'], 'x');
  const expect = async (program, lines) => {
    const framed = t.frames(t.native(opts, program, ['--frames', '--color=always'], lines.map(t.lineBytes).join('')).stdout);
    await t.idle(page);
    problems.push(...t.differences(await t.cells(page), framed[0]).map((d) => `${program} start: ${d}`));
    for (let i = 0; i < lines.length; i++) {
      await t.typeLine(page, lines[i]);
      problems.push(...t.differences(await t.cells(page), framed[i + 1]).map((d) => `${program} line ${i + 1}: ${d}`));
    }
  };
  // The words on the last run's line go with it.
  const words = () => page.evaluate(() => {
    const row = document.getElementById('explain');
    return row.hidden ? '' : row.textContent;
  });
  if ((await words()) === '') problems.push('no words on the line m');
  await page.click('#run-again');
  await t.idle(page);
  if ((await words()) !== '') problems.push(`the words of the last run on the fresh screen: ${await words()}`);
  await expect('treebuild', ['f', 'm']);
  await page.select('#program', 'treeedit');
  if (!(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea'))))
    problems.push('the terminal lost the keys to the choice');
  await expect('treeedit', ['+ab', 'q']);
  const state = await t.pageState(page);
  if (state.runs !== 3 || state.exitCode !== 0) problems.push(`state ${JSON.stringify(state)}`);
  if ((await t.text(page, 'status')) !== 'treeedit ended with exit code 0: a line not starting with + or -, or the end of the keys.')
    problems.push(`status: ${await t.text(page, 'status')}`);
  await page.close();
  return problems;
}

async function focusOnLoad(browser) {
  const page = await t.open(browser, opts, 'program=baltree');
  const focused = await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea'));
  const selected = await page.evaluate(() => document.getElementById('program').value);
  await page.close();
  return [...(focused ? [] : ['the terminal has no focus']), ...(selected === 'baltree' ? [] : [`chose ${selected}`])];
}

// Served by a static server, as from disk.
async function served(browser) {
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://127.0.0.1').pathname.slice(1) || 'index.html';
    fs.readFile(path.join(opts.site, path.basename(name)), (err, data) => {
      res.writeHead(err ? 404 : 200);
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const page = await browser.newPage();
  const problems = [];
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/?program=treeedit`);
    await page.waitForFunction(() => window.treePage && treePage.state.pictures > 0, { timeout: 30000 });
    const framed = t.frames(t.native(opts, 'treeedit', ['--frames', '--color=always'], '+ab\n').stdout);
    await t.typeLine(page, '+ab');
    problems.push(...t.differences(await t.cells(page), framed[1]));
  } finally {
    await page.close();
    server.close();
  }
  return problems;
}

const { browser, close } = await t.launch(opts);
const code = await t.runChecks([
  ['treebuild: the heap full', () => storageHeapFull(browser, 'treebuild', 8000)],
  ['treeedit: the heap full', () => storageHeapFull(browser, 'treeedit', 8000)],
  ['baltree: the heap full, with its error file', () => nearHeapFull(browser)],
  ['treebuild: Ctrl-C', () => breaks(browser, 'treebuild')],
  ['treeedit: Ctrl-C', () => breaks(browser, 'treeedit')],
  ['baltree: Ctrl-C', () => breaks(browser, 'baltree')],
  ['treebuild: Ctrl-C during a delay', () => breakInDelay(browser)],
  ['run again, and the choice of program', () => again(browser)],
  ['focus and program from the address on load', () => focusOnLoad(browser)],
  ['served over http', () => served(browser)],
]);
await close();
process.exit(code);
