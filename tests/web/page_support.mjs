// What the page's tests share: Debian's chromium driven by puppeteer-core,
// the native programs run through pipes, their --frames --color=always text
// read back into cells, and the comparison of cells.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

export function options() {
  const args = process.argv.slice(2);
  const get = (name) => {
    const i = args.indexOf('--' + name);
    return i >= 0 ? args[i + 1] : undefined;
  };
  return {
    site: path.resolve(get('site')),
    bin: path.resolve(get('bin')),
    chromium: get('chromium') || '/usr/bin/chromium',
    modules: path.resolve(get('modules')),
  };
}

// Chromium, or the end of the test with why it did not start. Its log goes
// to a file, where its own words on a failed start are kept. `extra` are
// more of its switches (such as those that take WebGL away).
export async function launch(opts, extra = []) {
  const require = createRequire(path.join(opts.modules, 'x.js'));
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tree-page-chromium-'));
  const log = path.join(profile, 'chromium.log');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--enable-logging', `--log-file=${log}`, ...extra];
  // Root has no sandbox to drop to; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath: opts.chromium, headless: true, args, pipe: true });
  } catch (e) {
    console.log(notStarted(opts.chromium, e, fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''));
    fs.rmSync(profile, { recursive: true, force: true });
    process.exit(1);
  }
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

function notStarted(chromium, error, log) {
  const lines = log.split('\n').filter((l) => l !== '');
  // Without a system bus, as in most containers, it always says so; that is never why.
  const errors = lines.filter((l) => /:(ERROR|FATAL):/.test(l) && !/:ERROR:dbus\//.test(l));
  const said = errors.length > 0 ? errors : lines.slice(-10);
  const out = [`FAIL Chromium (${chromium}) did not start: ${error.message}`];
  if (said.length > 0) out.push('     Chromium said:', ...said.map((l) => `     ${l}`));
  if (log.includes('No usable sandbox'))
    out.push('     It has no sandbox it can use without root: install chromium-sandbox (Debian\'s package of its',
      '     setuid sandbox), or let this user make user namespaces (in a container, one that allows them).',
      '     The tests turn the sandbox off for root only.');
  return out.join('\n');
}

// A page of the site, the program running and waiting or ended.
export async function open(browser, opts, query) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`file://${opts.site}/index.html${query ? '?' + query : ''}`);
  await page.waitForFunction(() => window.treePage && treePage.state.pictures > 0, { timeout: 30000 });
  return page;
}

export const idle = (page) => page.evaluate(() => treePage.idle());
export const cells = (page) => page.evaluate(() => treePage.cells());
export const pageState = (page) => page.evaluate(() => ({ ...treePage.state }));
export const text = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);

// Types a line as a person would, key by key ('\b' is Backspace, '\x1b'
// Escape and a pause), Enter last.
export async function typeLine(page, line) {
  for (const ch of line) {
    if (ch === '\b') await page.keyboard.press('Backspace');
    else if (ch === '\x1b') await escapeAndPause(page);
    else await page.keyboard.type(ch);
  }
  await page.keyboard.press('Enter');
  await idle(page);
}

// Escape, then longer than the program waits for the rest of a sequence: a
// page timer set after the program's own fires after it.
async function escapeAndPause(page) {
  await page.keyboard.press('Escape');
  await idle(page);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
}

// The bytes a terminal sends for the same line; an Escape that a pause
// ended types nothing.
export const lineBytes = (line) => line.replace(/\x08/g, '\x7f').replace(/\x1b/g, '') + '\n';

export function native(opts, program, args, input) {
  const run = spawnSync(path.join(opts.bin, program), args, {
    input, env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 64 << 20,
  });
  return { stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8'), status: run.status };
}

// The frames of --frames --color=always output as grids of cells: a cell past
// the end of its row's text has a blank, on the paper set where an erase to
// the line's end made it, its colours unknown (null) elsewhere.
export function frames(stdout) {
  const texts = stdout.split('\f\n');
  return texts.map((t) => t.split('\n').slice(0, -1).map(parseRow));
}

const fromAnsi = [0, 4, 2, 6, 1, 5, 3, 7];
function parseRow(line) {
  const row = [];
  let ink = 7;
  let paper = 0;
  for (let i = 0; i < line.length;) {
    if (line.startsWith('\x1b[K', i)) {
      while (row.length < 80) row.push({ ch: ' ', ink, paper });
      i += 3;
      continue;
    }
    if (line[i] === '\x1b') {
      const end = line.indexOf('m', i);
      for (const p of line.slice(i + 2, end).split(';').map(Number)) {
        if (p === 0) [ink, paper] = [7, 0];
        else if (p >= 30 && p <= 37) ink = fromAnsi[p - 30];
        else if (p >= 90 && p <= 97) ink = 8 + fromAnsi[p - 90];
        else if (p >= 40 && p <= 47) paper = fromAnsi[p - 40];
        else if (p >= 100 && p <= 107) paper = 8 + fromAnsi[p - 100];
      }
      i = end + 1;
      continue;
    }
    const ch = String.fromCodePoint(line.codePointAt(i));
    row.push({ ch, ink, paper });
    i += ch.length;
  }
  while (row.length < 80) row.push({ ch: ' ', ink: null, paper: null });
  return row;
}

// Where the page's cells differ from the frame's, at most `limit` of them. A
// blank's ink is not seen, so it is not compared.
export function differences(page, frame, limit = 8) {
  const out = [];
  for (let y = 0; y < Math.max(page.length, frame.length); y++) {
    for (let x = 0; x < 80; x++) {
      const p = page[y] && page[y][x];
      const f = frame[y] ? frame[y][x] : { ch: ' ', ink: null, paper: null };
      if (!p) {
        out.push(`row ${y}: missing in the page`);
        break;
      }
      const same = p.ch === f.ch && (f.paper === null || p.paper === f.paper) &&
        (f.ink === null || f.ch === ' ' || p.ink === f.ink);
      if (!same) out.push(`(${x},${y}) page ${JSON.stringify(p)} native ${JSON.stringify(f)}`);
      if (out.length >= limit) return out;
    }
  }
  return out;
}

// A small seeded generator (mulberry32), so that a failing seed replays.
export function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (n) => Math.floor(next() * n),
    pick: (s) => s[Math.floor(next() * s.length)],
  };
}

// A fresh seed each run, or TREE_TEST_SEED to repeat one; printed so that a
// failing run can be repeated.
export function seed() {
  const given = process.env.TREE_TEST_SEED;
  const value = given ? Number(given) >>> 0 : Math.floor(Math.random() * 2 ** 32);
  console.log(`seed ${value} (TREE_TEST_SEED=${value} repeats it)`);
  return value;
}

// A table of checks run in order; each failure is printed, and the process
// ends with 1 if any failed.
export async function runChecks(checks) {
  let failed = 0;
  for (const [name, check] of checks) {
    const started = Date.now();
    try {
      const problems = (await check()) || [];
      if (problems.length === 0) {
        console.log(`ok   ${name} (${Date.now() - started} ms)`);
      } else {
        failed++;
        console.log(`FAIL ${name}`);
        for (const p of problems) console.log(`     ${p}`);
      }
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}: ${e.stack || e}`);
    }
  }
  console.log(`${checks.length - failed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}
