// The page around its terminal: the terminal as large as the window lets it
// be with the rows under it in view, its cells on the grid when drawn with
// the DOM (no WebGL), Tab and Shift+Tab moving the focus on, and no cursor
// left over the picture after a run.
import * as t from './page_support.mjs';

const opts = t.options();
const keys = 'm\nf\nt\nabc\nzz\n00\n';

async function openSized(browser, width, height, query) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`file://${opts.site}/index.html?${query}`);
  await page.waitForFunction(() => window.treePage && treePage.state.pictures > 0, { timeout: 30000 });
  return page;
}

// What of the page leaves the window, and how much of its width the terminal takes.
const placed = (page) => page.evaluate(() => {
  const out = [];
  for (const id of ['terminal', 'step-controls', 'explain', 'status-row']) {
    const r = document.getElementById(id).getBoundingClientRect();
    if (r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5 || r.top < 0) out.push(`#${id} at ${r.left},${r.top} to ${r.right},${r.bottom}`);
  }
  // The step controls in one row, each of them in the window.
  const controls = [...document.getElementById('step-controls').children].map((e) => [e.id, e.getBoundingClientRect()]);
  const [, first] = controls[0];
  for (const [id, r] of controls) {
    if (r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) out.push(`#${id} at ${r.left},${r.top} to ${r.right},${r.bottom}`);
    if (r.width > 0 && (r.top >= first.bottom || r.bottom <= first.top)) out.push(`#${id} on a row of its own at ${r.top}`);
  }
  if (document.documentElement.scrollWidth > innerWidth) out.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  return { out, share: document.getElementById('terminal').getBoundingClientRect().width / innerWidth };
});

// The terminal keeps its columns and rows and is as large as fits: one font
// size larger, the rows under it or its right edge would leave the window.
// It fills the window's width unless its height is what binds.
async function fitted(browser, width, height, query, least) {
  const page = await openSized(browser, width, height, query);
  // Stepping, the controls are shown with where the session is.
  if (query.includes('step=')) await page.waitForFunction(() => treePage.state.step !== null, { timeout: 10000 });
  const problems = [];
  const check = async (w, h, least) => {
    const { out, share } = await placed(page);
    problems.push(...out.map((o) => `${w}x${h}: ${o}`));
    const grid = await page.evaluate(() => [treePage.term.cols, treePage.term.rows]);
    if (grid[0] !== 80) problems.push(`${w}x${h}: ${grid[0]} columns`);
    const larger = await page.evaluate(() => {
      const size = treePage.term.options.fontSize;
      treePage.term.options.fontSize = size + 1;
      const r = document.getElementById('status-row').getBoundingClientRect();
      const s = document.getElementById('terminal').getBoundingClientRect();
      treePage.term.options.fontSize = size;
      return r.bottom > innerHeight - 8 || s.right > innerWidth - 8;
    });
    if (!larger) problems.push(`${w}x${h}: one font size larger would fit too`);
    if (least && share < least) problems.push(`${w}x${h}: the terminal takes ${share.toFixed(2)} of the width`);
  };
  await check(width, height, least);
  // And again when the window changes.
  await page.setViewport({ width: height * 2, height: width / 2 });
  await new Promise((resolve) => setTimeout(resolve, 100));
  await check(height * 2, width / 2, 0);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Every run of text the DOM renderer lays out starts and ends on a cell's edge.
async function onTheGrid(browser, width, height) {
  const page = await openSized(browser, width, height, `program=treebuild&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  await t.idle(page);
  const problems = [];
  const renderer = await page.evaluate(() => treePage.state.renderer);
  if (renderer !== 'dom') problems.push(`drawn with ${renderer}`);
  problems.push(...await page.evaluate(() => {
    const out = [];
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const cell = screen.width / treePage.term.cols;
    const rows = document.querySelector('.xterm-rows').children;
    for (let y = 0; y < rows.length && out.length < 8; y++) {
      let column = 0;
      for (const span of rows[y].children) {
        const r = span.getBoundingClientRect();
        const end = column + span.textContent.length;
        for (const [at, x] of [[column, r.left], [end, r.right]]) {
          // Within an eighth of a pixel: what the layout's own rounding leaves.
          const off = x - screen.left - at * cell;
          if (Math.abs(off) > 0.125) out.push(`row ${y}, ${JSON.stringify(span.textContent)}: column ${at} drawn ${off.toFixed(2)} px (${(off / cell).toFixed(3)} of a cell) off`);
        }
        column = end;
      }
    }
    return out;
  }));
  problems.push(...page.errors);
  await page.close();
  return problems;
}

const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e.classList.contains('xterm-helper-textarea') ? 'terminal' : e.id || e.tagName.toLowerCase();
});

// Tab and Shift+Tab leave the terminal, after Escape too, and the program
// sees nothing of them; Shift+Tab reaches Run again, the annotate switch,
// and the choice.
async function tabs(browser) {
  const page = await t.open(browser, opts, 'program=treebuild');
  const problems = [];
  const expect = async (where, what) => {
    const got = await focused(page);
    if (got !== where) problems.push(`${what}: the focus is on ${got}, not ${where}`);
  };
  await expect('terminal', 'on load');
  await page.keyboard.press('Tab');
  if ((await focused(page)) === 'terminal') problems.push('Tab kept the focus in the terminal');
  await page.focus('.xterm-helper-textarea');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await expect('run-again', 'Shift+Tab');
  await page.keyboard.press('Tab');
  await expect('annotate', 'Shift+Tab twice');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  await expect('program', 'Shift+Tab three times');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await expect('terminal', 'Tab back');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  if ((await focused(page)) === 'terminal') problems.push('Escape then Tab kept the focus in the terminal');
  // Longer than the program waits for the rest of an escape sequence.
  await new Promise((resolve) => setTimeout(resolve, 200));
  await page.focus('.xterm-helper-textarea');
  await t.typeLine(page, 'ab');
  const framed = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], 'ab\n').stdout);
  problems.push(...t.differences(await t.cells(page), framed[1]));
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// The cell under the cursor once a run has ended, as painted: a cursor
// block would paint most of it in the cursor's colour.
async function noCursorAfter(browser, query, typed) {
  const page = await t.open(browser, opts, query);
  for (const line of typed) await t.typeLine(page, line);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
  await t.idle(page);
  await page.focus('.xterm-helper-textarea');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const box = await page.evaluate(() => {
    const { column, row } = treePage.cursor();
    const screen = document.querySelector('.xterm-screen').getBoundingClientRect();
    const w = screen.width / treePage.term.cols;
    const h = screen.height / treePage.term.rows;
    return { x: screen.left + column * w, y: screen.top + row * h, width: w, height: h };
  });
  const shot = await page.screenshot({ clip: box, encoding: 'base64' });
  const share = await page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [image.width, image.height];
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    const cursor = treePage.term.options.theme.cursor.match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16));
    let inCursor = 0;
    for (let i = 0; i < data.length; i += 4) if (cursor.every((c, k) => Math.abs(data[i + k] - c) < 24)) inCursor++;
    return inCursor / (data.length / 4);
  }, shot);
  const problems = [];
  if (share > 0.4) problems.push(`the cursor stands over the picture (${(share * 100).toFixed(0)}% of its cell in its colour)`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const checks = [
  ['800x600: the terminal fills the width, all in view', () => fitted(browser, 800, 600, 'program=treebuild', 0.9)],
  ['800x600, stepping keys from the address: the terminal fills the width, the step controls in view too',
    () => fitted(browser, 800, 600, `program=treebuild&step=2&keys=${encodeURIComponent(keys)}`, 0.9)],
  ['1920x1080: as large as fits, all in view', () => fitted(browser, 1920, 1080, `program=baltree&keys=${encodeURIComponent(keys)}`)],
  ['1920x1080, baltree on 50 rows: all in view', () => fitted(browser, 1920, 1080, 'program=baltree&rows=50')],
  ['Tab and Shift+Tab move the focus on', () => tabs(browser)],
  ['no cursor over the picture after keys from the address', () => noCursorAfter(browser, `program=treebuild&keys=${encodeURIComponent(keys)}`, [])],
  ['no cursor over the picture after a typed run', () => noCursorAfter(browser, 'program=treeedit', ['+ab', 'x'])],
  // Its last picture has the cursor in the input box, where the steps after the end leave it.
  ['no cursor over the picture after keys from the address that end without an end line',
    () => noCursorAfter(browser, `program=baltree&keys=${encodeURIComponent('m\nf\n')}`, [])],
];
let code = await t.runChecks(checks);
await close();

// Without WebGL, as a browser that has none draws.
const dom = await t.launch(opts, ['--disable-webgl', '--disable-3d-apis']);
code |= await t.runChecks([[800, 600], [1000, 700], [1920, 1080]].map(([w, h]) => [`the DOM renderer at ${w}x${h}: every run on the grid`, () => onTheGrid(dom.browser, w, h)]));
await dom.close();
process.exit(code);
