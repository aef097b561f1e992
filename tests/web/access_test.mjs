// The page with annotate=1 and for a screen reader: the terminal the native
// --annotate picture cell for cell, the screen as text and the words at each
// step, the outline and the traversals against a model of the trees of this
// file's own, and axe-core's WCAG 2.1 A and AA rules over the page's states.
import path from 'node:path';
import * as t from './page_support.mjs';

const opts = t.options();
const rng = t.random(t.seed());

// The model: plain search trees, and the balanced one balanced by heights.
function model(program) {
  const balanced = program === 'baltree';
  const height = (n) => (n === null ? 0 : 1 + Math.max(height(n.left), height(n.right)));
  const balance = (n) => height(n.right) - height(n.left);
  const turnRight = (a) => { const b = a.left; a.left = b.right; b.right = a; return b; };
  const turnLeft = (a) => { const b = a.right; a.right = b.left; b.left = a; return b; };
  function rebalance(n) {
    const b = balance(n);
    if (b === -2) {
      if (balance(n.left) > 0) n.left = turnLeft(n.left);
      return turnRight(n);
    }
    if (b === 2) {
      if (balance(n.right) < 0) n.right = turnRight(n.right);
      return turnLeft(n);
    }
    return n;
  }
  function insert(n, key) {
    if (n === null) return { key, left: null, right: null };
    if (key === n.key) return n;
    if (key < n.key) n.left = insert(n.left, key);
    else n.right = insert(n.right, key);
    return balanced ? rebalance(n) : n;
  }
  function erase(n, key) {
    if (n === null) return null;
    if (key < n.key) n.left = erase(n.left, key);
    else if (key > n.key) n.right = erase(n.right, key);
    else if (n.left === null) return n.right;
    else if (n.right === null) return n.left;
    else {
      let rightmost = n.left;
      while (rightmost.right !== null) rightmost = rightmost.right;
      n.key = rightmost.key;
      n.left = erase(n.left, rightmost.key);
    }
    return n;
  }
  let root = null;
  return {
    // A line as the program takes it; false at the end line.
    apply(line) {
      if (program === 'treeedit') {
        if (line[0] === '+') root = insert(root, line.slice(1, 3));
        else if (line[0] === '-') root = erase(root, line.slice(1, 3));
        else return false;
      } else {
        if (line === '00') return false;
        root = insert(root, line.slice(0, 6));
      }
      return true;
    },
    // Each node as the outline gives it.
    outline() {
      const walk = (n) => (n === null ? null : { key: n.key, height: height(n), balance: balance(n), left: walk(n.left), right: walk(n.right) });
      return walk(root);
    },
    traversals() {
      const shown = (k) => (k === '' || k.includes(' ') ? `'${k}'` : k);
      const orders = { inOrder: [], preOrder: [], postOrder: [], levelOrder: [] };
      const walk = (n) => {
        if (n === null) return;
        orders.preOrder.push(n.key);
        walk(n.left);
        orders.inOrder.push(n.key);
        walk(n.right);
        orders.postOrder.push(n.key);
      };
      walk(root);
      for (let level = root ? [root] : []; level.length > 0; level = level.flatMap((n) => [n.left, n.right].filter((c) => c))) {
        orders.levelOrder.push(...level.map((n) => n.key));
      }
      return Object.fromEntries(Object.entries(orders).map(([name, keys]) => [name, keys.map(shown).join(' ')]));
    },
  };
}

// The outline read back from the page into nodes, and its traversals' lines.
const readTree = (page) => page.evaluate(() => {
  const unquote = (k) => (k.length >= 2 && k.startsWith("'") && k.endsWith("'") ? k.slice(1, -1) : k);
  const read = (item) => {
    const own = item.firstChild.textContent;
    if (/: none$/.test(own) || own === 'The tree is empty.') return null;
    const [, key, height, balance] = /: key (.*), height (\d+), balance ([-+]?\d+)$/.exec(own);
    const children = item.querySelector(':scope > ul');
    const [left, right] = children ? [...children.children].map(read) : [null, null];
    return { key: unquote(key), height: Number(height), balance: Number(balance), left, right };
  };
  const outline = document.getElementById('outline');
  const top = outline.querySelector(':scope > ul > li');
  const line = (id) => document.getElementById(id).textContent;
  return {
    root: top ? read(top) : undefined,
    traversals: { inOrder: line('in-order'), preOrder: line('pre-order'), postOrder: line('post-order'), levelOrder: line('level-order') },
    hiddenFromTheEye: outline.getBoundingClientRect().width <= 1 && getComputedStyle(outline).display !== 'none',
  };
});

async function treeProblems(page, m, when) {
  await page.evaluate(() => treePage.treeShown());
  const shown = await readTree(page);
  const problems = [];
  if (JSON.stringify(shown.root) !== JSON.stringify(m.outline()))
    problems.push(`${when}: outline ${JSON.stringify(shown.root)}, model ${JSON.stringify(m.outline())}`);
  const traversals = m.traversals();
  for (const name of Object.keys(traversals))
    if (shown.traversals[name] !== traversals[name]) problems.push(`${when}: ${name} ${JSON.stringify(shown.traversals[name])}, model ${JSON.stringify(traversals[name])}`);
  if (!shown.hiddenFromTheEye) problems.push(`${when}: the outline shows, or is out of the accessibility tree`);
  // What assistive technology gets: every node's words.
  const names = [];
  const collect = (n) => {
    if (n.role === 'StaticText') names.push(n.name);
    (n.children || []).forEach(collect);
  };
  collect(await page.accessibility.snapshot({ root: await page.$('#outline'), interestingOnly: false }));
  const items = await page.evaluate(() => [...document.querySelectorAll('#outline li')].map((li) => li.firstChild.textContent));
  if (JSON.stringify(names) !== JSON.stringify(items)) problems.push(`${when}: the accessibility tree has ${JSON.stringify(names)} of the outline's ${JSON.stringify(items)}`);
  return problems;
}

function randomLines(program) {
  const lines = [];
  for (let i = 5 + rng.int(25); i > 0; i--) {
    if (program === 'treeedit') lines.push(rng.pick('++-') + rng.pick('abcd ') + rng.pick('abcd'));
    else {
      let key = '';
      for (let n = 1 + rng.int(3); n > 0; n--) key += rng.pick('abcdefg ');
      lines.push(key);
    }
  }
  lines.push(program === 'treeedit' ? 'x' : '00');
  return lines;
}

// Keys from the address: the terminal and the text as the native program's
// with --annotate, the outline and the traversals as the model's.
async function scripted(browser, program, lines) {
  const keys = lines.map((l) => l + '\n').join('');
  const framed = t.frames(t.native(opts, program, ['--annotate', '--frames', '--color=always'], keys).stdout);
  const piped = t.native(opts, program, ['--annotate'], keys);
  const page = await t.open(browser, opts, `program=${program}&annotate=1&keys=${encodeURIComponent(keys)}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  await t.idle(page);
  const problems = t.differences(await t.cells(page), framed[framed.length - 1]);
  const text = await t.text(page, 'screen-text');
  if (text !== piped.stdout) problems.push(`screen-text:\n${text}\n--- native:\n${piped.stdout}`);
  const m = model(program);
  for (const line of lines) if (!m.apply(line)) break;
  problems.push(...(await treeProblems(page, m, 'at the end')), ...page.errors);
  await page.close();
  return problems;
}

// Typed line by line: at each step the screen as text is the native frame
// the next line is read on, the words row (a live region) the native words,
// and the outline the model's tree.
async function steps(browser, program, lines) {
  const keys = lines.map((l) => l + '\n').join('');
  const frames = t.native(opts, program, ['--annotate', '--frames'], keys).stdout.split('\f\n');
  const words = t.native(opts, program, ['--explain'], keys).stderr.split('\n');
  const page = await t.open(browser, opts, `program=${program}&annotate=1`);
  await t.idle(page);
  const problems = await treeProblems(page, model(program), 'at the start');
  if ((await t.text(page, 'screen-text')) !== frames[0]) problems.push('screen-text at the start is not the start screen');
  const live = await page.evaluate(() => document.getElementById('explain').getAttribute('aria-live'));
  if (live !== 'polite') problems.push(`the words row is not a polite live region: ${live}`);
  const m = model(program);
  for (let i = 0; i < lines.length && problems.length === 0; i++) {
    await t.typeLine(page, lines[i]);
    const going = m.apply(lines[i]);
    const when = `after line ${i + 1} ${JSON.stringify(lines[i])}`;
    if ((await t.text(page, 'explain')) !== words[i]) problems.push(`${when}: words ${JSON.stringify(await t.text(page, 'explain'))}, native ${JSON.stringify(words[i])}`);
    if (!going) break;
    const text = await t.text(page, 'screen-text');
    if (text !== frames[i + 1]) problems.push(`${when}: screen-text\n${text}\n--- native frame:\n${frames[i + 1]}`);
    problems.push(...(await treeProblems(page, m, when)));
  }
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Keys from the address stepped forward and back with the controls: at each
// step shown the terminal, the screen as text and the tree are that step's,
// frame k of the native --annotate --frames.
async function stepped(browser, program, lines, backFromTheEnd = false) {
  const keys = lines.map((l) => l + '\n').join('');
  const framed = t.frames(t.native(opts, program, ['--annotate', '--frames', '--color=always'], keys).stdout);
  const frames = t.native(opts, program, ['--annotate', '--frames'], keys).stdout.split('\f\n');
  const last = framed.length - 1;
  const page = await t.open(browser, opts, `program=${program}&annotate=1&step=0&keys=${encodeURIComponent(keys)}`);
  const shownIs = (n) => page.waitForFunction((s) => treePage.state.step !== null && treePage.state.step.shown === s, { timeout: 10000 }, n);
  const problems = [];
  const moves = backFromTheEnd
    ? [['step-last', last], ...Array.from({ length: last }, (_, i) => ['step-back', last - 1 - i])]
    : [['step-forward', 1], ['step-forward', 2], ['step-last', last], ['step-back', last - 1], ['step-back', last - 2], ['step-first', 0], ['step-forward', 1]];
  await shownIs(0);
  for (const [button, step] of [[null, 0], ...moves]) {
    if (button !== null) await page.click(`#${button}`);
    await shownIs(step);
    const where = `${button ?? 'opened'} to step ${step}`;
    problems.push(...t.differences(await t.cells(page), framed[step]).map((d) => `${where}: ${d}`));
    const text = await t.text(page, 'screen-text');
    if (text !== frames[step]) problems.push(`${where}: screen-text\n${text}\n--- native frame:\n${frames[step]}`);
    const m = model(program);
    for (const line of lines.slice(0, step)) if (!m.apply(line)) break;
    problems.push(...(await treeProblems(page, m, where)));
    if (problems.length > 8) break;
  }
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// Annotated, the page's heap is full at the native program's key, and its
// text is the native --annotate piped output byte for byte, the report too.
async function heapFull(browser, program, count) {
  const keys = new Set();
  while (keys.size < count) keys.add(Array.from({ length: 6 }, () => rng.pick('abcdefghijklmnopqrstuvwxyz')).join(''));
  const lines = [...keys].join('\n') + '\n';
  const piped = t.native(opts, program, ['--annotate'], lines);
  const page = await t.open(browser, opts, `program=${program}&annotate=1&keys=${encodeURIComponent(lines)}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 60000 });
  const problems = [];
  const shown = await t.text(page, 'screen-text');
  if (shown !== piped.stdout) problems.push(`screen-text:\n${shown.slice(-400)}\n--- native:\n${piped.stdout.slice(-400)}`);
  const { exitCode } = await t.pageState(page);
  if (exitCode !== piped.status || piped.status === 0) problems.push(`exit code ${exitCode}, native ${piped.status}`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// axe-core's WCAG 2.1 A and AA rules, in each state the page can be in.
const axeSource = path.join(opts.modules, 'axe-core', 'axe.min.js');
async function violations(page, state) {
  await page.addScriptTag({ path: axeSource });
  const found = await page.evaluate(async () => {
    const result = await axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
  return found.map((v) => `${state}: ${v}`);
}

async function accessible(browser) {
  const problems = [];
  let page = await t.open(browser, opts, 'program=baltree');
  await t.idle(page);
  problems.push(...(await violations(page, 'start')));
  await page.click('#annotate');
  await t.idle(page);
  for (const line of ['m', 'f', 'c']) await t.typeLine(page, line);
  problems.push(...(await violations(page, 'typed, annotated')));
  await t.typeLine(page, '00');
  problems.push(...(await violations(page, 'ended')));
  await page.close();
  const keys = encodeURIComponent('m\nf\nt\nh\ng\nk\n00\n');
  page = await t.open(browser, opts, `program=baltree&annotate=1&delay=1500&keys=${keys}`);
  problems.push(...(await violations(page, 'scripted')));
  await page.waitForFunction(() => treePage.state.pictures >= 3, { timeout: 30000 });
  problems.push(...(await violations(page, 'stepped')));
  await page.close();
  page = await t.open(browser, opts, `program=baltree&annotate=1&step=3&keys=${keys}`);
  await page.waitForFunction(() => treePage.state.step !== null && treePage.state.step.shown === 3, { timeout: 10000 });
  await page.click('#step-back');
  await page.waitForFunction(() => treePage.state.step.shown === 2, { timeout: 10000 });
  problems.push(...(await violations(page, 'stepped back with the controls')));
  await page.click('#save summary');
  await page.waitForSelector('#save-menu button', { visible: true });
  problems.push(...(await violations(page, 'stepped back, the Save menu open')));
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const checks = [
  ['baltree annotated: a double rotation', () => scripted(browser, 'baltree', ['m', 'f', 't', 'h', 'g', 'k', '00'])],
  ['treeedit annotated: a deletion with two children', () => scripted(browser, 'treeedit', ['+ba', '+ab', '+bz', '-ba', 'x'])],
  ['axe-core: no WCAG 2.1 A or AA violation in any state', () => accessible(browser)],
  ['baltree annotated, stepped forward and back: a double rotation', () => stepped(browser, 'baltree', ['m', 'f', 't', 'h', 'g', 'k', '00'])],
  ['treeedit annotated, stepped forward and back: deletions', () => stepped(browser, 'treeedit', ['+ba', '+ab', '+bz', '-ba', '-ab', 'x'])],
  ['treebuild annotated: the heap full at the native key', () => heapFull(browser, 'treebuild', 3000)],
  ['baltree annotated: the heap full at the native key', () => heapFull(browser, 'baltree', 600)],
];
for (const program of ['treebuild', 'treeedit', 'baltree']) {
  const lines = randomLines(program);
  checks.push([`${program} annotated, random ${JSON.stringify(lines)}`, () => scripted(browser, program, lines)]);
  const back = randomLines(program);
  checks.push([`${program} annotated, stepped back from the end, random ${JSON.stringify(back)}`, () => stepped(browser, program, back, true)]);
  const typed = randomLines(program).slice(-8);
  checks.push([`${program} step by step, ${JSON.stringify(typed)}`, () => steps(browser, program, typed)]);
}
const code = await t.runChecks(checks);
await close();
process.exit(code);
