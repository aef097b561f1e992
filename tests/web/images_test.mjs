// The native programs' images in a real renderer: each SVG and each figure
// of an HTML handout opened in Chromium, its screenshot read back cell by
// cell (paper, ink, and whether the cell shows a line, a character or
// nothing) and compared with the --frames --color=always frame it came from;
// the animated SVG at each frame's moment; the handout printed to PDF by
// Chromium's --print-to-pdf, three steps to an A4 page.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as t from './page_support.mjs';

const opts = t.options();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tree-images-'));

const sessions = [
  ['treebuild', 'm\nf\nt\nkiwi\na b\n00\n'],
  ['treeedit', '+ba\n+ab\n+bz\n-ba\nx\n'],
  ['baltree', fs.readFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), '../../examples/rotations.txt'), 'utf8')],
];

// The sixteen PC colours by number, as VGA shows them.
const vga = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

// What each cell of a screenshot shows, worked out in the page from the
// pixels alone: its paper (a corner), and where anything else is drawn, a
// line (only in the bands through the middle, reaching the cell's edge) or
// a character, in the colour of its strongest pixel.
async function readCells(page, png, rows) {
  return page.evaluate(async (b64, rows, vga) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const g = new OffscreenCanvas(img.width, img.height).getContext('2d');
    g.drawImage(img, 0, 0);
    const data = g.getImageData(0, 0, img.width, img.height).data;
    const w = img.width / 80;
    const h = img.height / rows;
    const at = (x, y) => {
      const i = (Math.floor(y) * img.width + Math.floor(x)) * 4;
      return [data[i], data[i + 1], data[i + 2]];
    };
    const far = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
    const nearest = (c) => {
      let best = 0;
      for (let n = 1; n < 16; n++) {
        const v = vga[n];
        const b = vga[best];
        if (far(c, [v >> 16, (v >> 8) & 255, v & 255]) < far(c, [b >> 16, (b >> 8) & 255, b & 255])) best = n;
      }
      return best;
    };
    const out = [];
    for (let row = 0; row < rows; row++) {
      const line = [];
      for (let col = 0; col < 80; col++) {
        const x0 = col * w, y0 = row * h;
        const paper = at(x0 + 1, y0 + 1);
        let strongest = null, distance = 0, offBands = false, inked = false;
        const bandX = w / 4, bandY = h / 8;  // two units either side of the middle
        for (let y = Math.ceil(y0); y < y0 + h; y++) {
          for (let x = Math.ceil(x0); x < x0 + w; x++) {
            const c = at(x, y);
            const d = far(c, paper);
            if (d <= 60) continue;
            inked = true;
            if (Math.abs(y + 0.5 - (y0 + h / 2)) > bandY && Math.abs(x + 0.5 - (x0 + w / 2)) > bandX) offBands = true;
            if (d > distance) [distance, strongest] = [d, c];
          }
        }
        let kind = 'blank';
        if (inked) {
          // A line runs to the cell's edge, across the band it lies in.
          const across = (from, to, pixel) => {
            for (let p = Math.ceil(from); p < to; p++) if (far(pixel(p), paper) > 60) return true;
            return false;
          };
          const band = (mid, half) => [mid - half, mid + half];
          const [top, bottom] = band(y0 + h / 2, bandY), [left, right] = band(x0 + w / 2, bandX);
          const edge = across(top, bottom, (y) => at(x0 + 0.5, y)) || across(top, bottom, (y) => at(x0 + w - 0.5, y)) ||
            across(left, right, (x) => at(x, y0 + 0.5)) || across(left, right, (x) => at(x, y0 + h - 0.5));
          kind = !offBands && edge ? 'line' : 'char';
        }
        line.push({ kind, paper: nearest(paper), ink: inked ? nearest(strongest) : null });
      }
      out.push(line);
    }
    return out;
  }, png, rows, vga);
}

const kindOf = (ch) => (ch === ' ' || ch === '\u00a0' ? 'blank' : ch >= '\u2500' && ch <= '\u257f' ? 'line' : 'char');

// Where the cells read from the image differ from the frame's: a colour the
// frame leaves unknown (a blank cut from a line's end) is not compared, nor
// a blank's ink; with the print palette every paper is white, every ink black.
function differences(seen, frame, print, limit = 6) {
  const out = [];
  for (let y = 0; y < frame.length; y++) {
    for (let x = 0; x < 80; x++) {
      const f = frame[y][x];
      const s = seen[y][x];
      const kind = kindOf(f.ch);
      const paper = print ? 15 : f.paper;
      const ink = print ? 0 : f.ink;
      const same = s.kind === kind && (paper === null || s.paper === paper) && (kind === 'blank' || s.ink === ink);
      if (!same) out.push(`(${x},${y}) image ${JSON.stringify(s)}, frame ${JSON.stringify({ kind, ch: f.ch, paper, ink })}`);
      if (out.length >= limit) return out;
    }
  }
  return out;
}

function written(name, text) {
  const file = path.join(work, name);
  fs.writeFileSync(file, text);
  return file;
}

async function shot(page, element) {
  return element.screenshot({ encoding: 'base64' });
}

async function opened(browser, file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 720, height: 900, deviceScaleFactor: 2 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`file://${file}`);
  return page;
}

// Every figure of the handout against its frame.
async function handout(browser, program, keys, palette) {
  const frames = t.frames(t.native(opts, program, ['--frames', '--color=always'], keys).stdout);
  const html = t.native(opts, program, ['--frames', '--explain', '--format=html', `--palette=${palette}`], keys);
  const problems = [];
  if (html.status !== 0 || html.stderr !== '') problems.push(`exit ${html.status}, stderr ${JSON.stringify(html.stderr)}`);
  const page = await opened(browser, written(`${program}-${palette}.html`, html.stdout));
  const figures = await page.$$('figure svg');
  if (figures.length !== frames.length) problems.push(`${figures.length} figures for ${frames.length} frames`);
  for (let i = 0; i < Math.min(figures.length, frames.length); i++) {
    const seen = await readCells(page, await shot(page, figures[i]), frames[i].length);
    problems.push(...differences(seen, frames[i], palette === 'print').map((d) => `figure ${i + 1}: ${d}`));
  }
  // The total is the end's to give, as a style.
  // The images' text is text: a search finds it, and it can be selected.
  const prompt = frames[0][0].map((c) => c.ch).join('').trim().slice(0, 16);
  const found = await page.evaluate((text) => {
    const hit = window.find(text);
    const selected = String(window.getSelection());
    return hit && selected === text && window.getSelection().anchorNode.parentNode.closest('svg') !== null;
  }, prompt);
  if (!found) problems.push(`a search does not find the prompt ${JSON.stringify(prompt)} in the images`);
  const captions = await page.$$eval('figcaption', (cs) => cs.map((c) => c.querySelector('.step').textContent +
    getComputedStyle(c.querySelector('.of'), '::after').content.replace(/^"|"$/g, '') + ' ' + c.textContent));
  const words = t.native(opts, program, ['--explain'], keys).stderr.split('\n').filter((l) => l !== '');
  if (!captions[0].startsWith(`step 0 of ${frames.length - 1}`)) problems.push(`first caption ${JSON.stringify(captions[0])}`);
  words.forEach((w, i) => {
    if (!captions[i + 1] || !captions[i + 1].includes(w)) problems.push(`caption ${i + 2} ${JSON.stringify(captions[i + 1])} lacks ${JSON.stringify(w)}`);
  });
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// The final screen as one SVG; and the animated SVG of every frame, each
// looked at halfway through its time.
async function images(browser, program, keys) {
  const frames = t.frames(t.native(opts, program, ['--frames', '--color=always'], keys).stdout);
  const problems = [];
  const single = await opened(browser, written(`${program}.svg`, t.native(opts, program, ['--format=svg'], keys).stdout));
  const last = frames[frames.length - 1];
  problems.push(...differences(await readCells(single, await shot(single, await single.$('svg')), last.length), last, false));
  await single.close();
  const pace = 400;
  const animated = await opened(browser,
    written(`${program}-animated.svg`, t.native(opts, program, ['--frames', '--format=svg', `--delay=${pace}`], keys).stdout));
  const root = await animated.$('svg');
  for (const [i, moment] of [...frames.keys()].map((i) => [i, i * pace + pace / 2]).concat([[0, frames.length * pace + pace / 2]])) {
    await animated.evaluate((ms) => {
      document.documentElement.pauseAnimations();
      document.documentElement.setCurrentTime(ms / 1000);
    }, moment);
    const seen = await readCells(animated, await shot(animated, root), frames[i].length);
    problems.push(...differences(seen, frames[i], false, 3).map((d) => `at ${moment} ms, frame ${i + 1}: ${d}`));
  }
  problems.push(...animated.errors);
  await animated.close();
  return problems;
}

// Chromium's own print to PDF: every step on three to a page; and in the
// print layout each figure (its image and caption) whole, the three of a
// page within the A4 page's 273 mm less its margins.
async function printed(browser, program, keys, palette) {
  const steps = t.frames(t.native(opts, program, ['--frames'], keys).stdout).length;
  const html = written(`${program}-print-${palette}.html`,
    t.native(opts, program, ['--frames', '--explain', '--format=html', `--palette=${palette}`], keys).stdout);
  const pdf = path.join(work, `${program}-${palette}.pdf`);
  const args = ['--headless', '--disable-gpu', `--user-data-dir=${path.join(work, 'profile')}`, `--print-to-pdf=${pdf}`,
    '--no-pdf-header-footer', `file://${html}`];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const run = spawnSync(opts.chromium, args, { timeout: 60000 });
  if (!fs.existsSync(pdf)) return [`no PDF: ${run.stderr}`];
  const pages = (fs.readFileSync(pdf).toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  const expected = Math.ceil(steps / 3);
  const problems = pages === expected ? [] : [`${pages} pages for ${steps} steps, ${expected} expected`];
  const page = await opened(browser, html);
  await page.emulateMediaType('print');
  const layout = await page.$$eval('figure', (fs) => fs.map((f) => ({
    mm: f.getBoundingClientRect().height * 25.4 / 96, gap: parseFloat(getComputedStyle(f).marginBottom) * 25.4 / 96,
    whole: getComputedStyle(f).breakInside === 'avoid' })));
  if (layout.some((f) => !f.whole)) problems.push('a figure may be split across pages');
  // A gap at a page's foot is dropped.
  const tallest = Math.max(...layout.map((f) => f.mm)), gap = Math.max(...layout.map((f) => f.gap));
  if (3 * tallest + 2 * gap > 273) problems.push(`figures of ${tallest.toFixed(1)} mm: three do not fit a page`);
  await page.close();
  return problems;
}

// A Save button pressed: the menu opened first, as a user does.
async function press(page, button) {
  await page.click('#save summary');
  await page.click(button);
}

// A file the page saves, once it is all there.
async function saved(dir, name) {
  const file = path.join(dir, name);
  for (let i = 0; i < 100 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 100));
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

// The page's buttons: this step as PNG (its cells against the terminal's)
// and as SVG, the handout of the steps (each the native program's
// output byte for byte), and the animation as a GIF, decoded.
async function pageSaves(browser) {
  const [program, keys, delay] = ['baltree', sessions[2][1], 300];
  const last = t.frames(t.native(opts, program, ['--frames'], keys).stdout).length - 1;
  const page = await t.open(browser, opts, `program=${program}&keys=${encodeURIComponent(keys)}&delay=${delay}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  await t.idle(page);
  const dir = fs.mkdtempSync(path.join(work, 'saved-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const problems = [];
  await press(page, '#save-png');
  const png = await saved(dir, `${program}-step-${last}.png`);
  if (png === null) problems.push(`no ${program}-step-${last}.png: ${fs.readdirSync(dir)}`);
  else problems.push(...differences(await readCells(page, png.toString('base64'), 25), await t.cells(page), false).map((d) => `PNG ${d}`));
  const same = async (button, name, args) => {
    await press(page, button);
    const file = await saved(dir, name);
    const native = t.native(opts, program, args, keys).stdout;
    if (file === null) problems.push(`no ${name}`);
    else if (file.toString('utf8') !== native) problems.push(`${name} is not the native ${args.join(' ')}`);
  };
  await same('#save-svg', `${program}-step-${last}.svg`, ['--format=svg']);
  await same('#save-handout', `${program}-handout.html`, ['--frames', '--explain', '--format=html']);
  await press(page, '#save-gif');
  const gif = await saved(dir, `${program}.gif`);
  if (gif === null) {
    problems.push('no GIF');
  } else {
    const require = createRequire(path.join(opts.modules, 'x.js'));
    const reader = new (require('omggif').GifReader)(gif);
    if (reader.numFrames() !== last + 1) problems.push(`${reader.numFrames()} frames in the GIF for steps 0 to ${last}`);
    if (reader.width !== 1280 || reader.height !== 800) problems.push(`a GIF of ${reader.width}x${reader.height}`);
    const delays = [...Array(reader.numFrames()).keys()].map((i) => reader.frameInfo(i).delay);
    if (delays.some((d) => d !== delay / 10)) problems.push(`frame delays ${delays} (hundredths), not ${delay / 10}`);
    if (reader.loopCount() !== 0) problems.push(`loops ${reader.loopCount()} times, not for ever`);
  }
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Typed keys, each line's step taken while the program waits; or keys
// from the address without a delay, played through without a wait, their
// end the run's: the handout is still the native program's, annotated
// with the annotate switch on.
async function handoutSaved(browser, program, lines, typed, annotate = false) {
  const keys = lines.join('\n') + '\n';
  const page = await t.open(browser, opts, `program=${program}` + (typed ? '' : `&keys=${encodeURIComponent(keys)}`) +
    (annotate ? '&annotate=1' : ''));
  await t.idle(page);
  if (typed) for (const line of lines) await t.typeLine(page, line);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  const dir = fs.mkdtempSync(path.join(work, 'typed-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await press(page, '#save-handout');
  const file = await saved(dir, `${program}-handout.html`);
  const native = t.native(opts, program, ['--frames', '--explain', '--format=html', ...(annotate ? ['--annotate'] : [])], keys).stdout;
  const problems = file === null ? ['no handout'] : file.toString('utf8') === native ? [] : ['the handout is not the native one'];
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Keys from the address taken a step at a time: this step is the one shown,
// after a step back too, and the handout and the animation have the steps
// so far, the animation at the steps' pace; annotated as the native
// program's with the annotate switch on.
async function steppedSaves(browser, annotate = false) {
  const [program, keys] = ['treebuild', 'm\nf\nt\nabc\nzz\n00\n'];
  const native = t.native(opts, program, ['--frames', '--explain', '--format=html', ...(annotate ? ['--annotate'] : [])], keys).stdout;
  const images = native.match(/<svg[\s\S]*?<\/svg>/g).map((svg) => svg + '\n');
  const page = await t.open(browser, opts, `program=${program}&keys=${encodeURIComponent(keys)}&step=3` + (annotate ? '&annotate=1' : ''));
  const at = (n) => page.waitForFunction((n) => treePage.state.step !== null && treePage.state.step.shown === n,
    { timeout: 10000 }, n);
  await at(3);
  const dir = fs.mkdtempSync(path.join(work, 'stepped-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const problems = [];
  const svgIs = async (step) => {
    await press(page, '#save-svg');
    const file = await saved(dir, `${program}-step-${step}.svg`);
    if (file === null) problems.push(`no ${program}-step-${step}.svg: ${fs.readdirSync(dir)}`);
    else if (file.toString('utf8') !== images[step]) problems.push(`${program}-step-${step}.svg is not step ${step}`);
  };
  await svgIs(3);
  await page.click('#step-back');
  await at(2);
  await svgIs(2);
  await press(page, '#save-handout');
  const handout = await saved(dir, `${program}-handout.html`);
  const figures = handout === null ? 0 : (handout.toString('utf8').match(/<figure/g) || []).length;
  if (figures !== 4) problems.push(`a handout of ${figures} figures for the 4 steps so far`);
  await page.click('#step-faster');
  await page.waitForFunction(() => treePage.state.step.pace === 500, { timeout: 10000 });
  await press(page, '#save-gif');
  const gif = await saved(dir, `${program}.gif`);
  if (gif === null) {
    problems.push('no GIF');
  } else {
    const reader = new (createRequire(path.join(opts.modules, 'x.js'))('omggif').GifReader)(gif);
    const delays = [...Array(reader.numFrames()).keys()].map((i) => reader.frameInfo(i).delay);
    if (delays.length !== 4 || delays.some((d) => d !== 50)) problems.push(`frame delays ${delays} (hundredths), not 4 of 50`);
  }
  problems.push(...page.errors);
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const checks = [];
for (const [program, keys] of sessions) {
  checks.push([`${program}: the handout's figures against the frames`, () => handout(browser, program, keys, 'screen')]);
  checks.push([`${program}: the final SVG and the animated one against the frames`, () => images(browser, program, keys)]);
}
checks.push(['baltree: the handout in the print palette', () => handout(browser, 'baltree', sessions[2][1], 'print')]);
for (const palette of ['screen', 'print'])
  checks.push([`baltree: the handout printed, ${palette} palette`, () => printed(browser, 'baltree', sessions[2][1], palette)]);
// Long enough that figures split across pages would take fewer.
checks.push(['treebuild: a long handout printed', () => printed(browser, 'treebuild', Array.from({ length: 98 }, (_, i) => `k${i}`).join('\n') + '\n00\n', 'screen')]);
checks.push(['the page: this step, the handout and the animation saved', () => pageSaves(browser)]);
checks.push(['the page: keys from the address stepped, the step shown saved', () => steppedSaves(browser)]);
checks.push(['the page: annotated, stepped, the step shown saved as the native --annotate', () => steppedSaves(browser, true)]);
checks.push(['the page: the handout of a typed run', () => handoutSaved(browser, 'treeedit', ['+ba', '+ab', '+bz', '-ba', 'x'], true)]);
checks.push(['the page: the handout of keys from the address, no end line', () => handoutSaved(browser, 'treebuild', ['m', 'f', 't'], false)]);
checks.push(['the page: the handout of an annotated typed run, a double rotation',
  () => handoutSaved(browser, 'baltree', ['m', 'f', 't', 'h', 'g', 'k', '00'], true, true)]);
const code = await t.runChecks(checks);
await close();
fs.rmSync(work, { recursive: true, force: true });
process.exit(code);
