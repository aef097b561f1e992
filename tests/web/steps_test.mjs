// Keys from the address taken a step at a time: each key of --step typed
// into the terminal, and each control under it, against the native
// --frames --color=always frames for the same keys, cell for cell, with the
// words of each step; step= opening paused; play, pace and pause; a last line
// without a line end named.
import * as t from './page_support.mjs';

const opts = t.options();

const sessions = [
  ['treebuild', 'kiwi\nf\nt\nt\n00\n'],
  ['treeedit', '+ba\n+ab\n+bz\n-ba\n-zz\nx\n'],
  ['baltree', 'm\nf\nc\nt\nx\n00\n'],
];

const shownIs = (page, n) =>
  page.waitForFunction((s) => treePage.state.step !== null && treePage.state.step.shown === s, { timeout: 10000 }, n);

async function eachKey(browser, program, keys) {
  const framed = t.frames(t.native(opts, program, ['--frames', '--color=always'], keys).stdout);
  const words = t.native(opts, program, ['--explain'], keys).stderr.split('\n').filter((l) => l !== '');
  const last = framed.length - 1;
  const page = await t.open(browser, opts, `program=${program}&step=0&keys=${encodeURIComponent(keys)}`);
  const press = (key) => () => page.keyboard.press(key);
  const click = (id) => () => page.click(`#${id}`);
  const type = (text) => () => page.keyboard.type(text);
  // What is done, and the step it shows.
  const moves = [
    [press('ArrowRight'), 1], [type(' '), 2], [press('Enter'), 3], [type('n'), 4], [press('ArrowLeft'), 3],
    [press('Backspace'), 2], [type('b'), 1], [press('End'), last], [press('Home'), 0], [type('G'), last],
    [type('g'), 0], [type('3\r'), 3], [type('0\r'), 0],
    [click('step-forward'), 1], [click('step-forward'), 2], [click('step-back'), 1], [click('step-last'), last],
    [click('step-first'), 0],
    // Keys that are none of these do nothing; the next one still works.
    [type('xQ'), 0], [press('ArrowUp'), 0], [type('n'), 1],
  ];
  const problems = [];
  await shownIs(page, 0);
  problems.push(...t.differences(await t.cells(page), framed[0]).map((d) => `step 0: ${d}`));
  let endKnown = false;
  for (const [i, [act, step]] of moves.entries()) {
    await act();
    await shownIs(page, step);
    endKnown = endKnown || step === last;
    const where = `move ${i} to step ${step}`;
    problems.push(...t.differences(await t.cells(page), framed[step]).map((d) => `${where}: ${d}`));
    const told = await t.text(page, 'explain');
    const said = step === 0 ? '' : words[step - 1];
    if (told !== said) problems.push(`${where}: words ${JSON.stringify(told)}, native ${JSON.stringify(said)}`);
    const at = await t.text(page, 'step-where');
    const expected = `step ${step}` + (endKnown ? ` of ${last}` : '');
    if (at !== expected) problems.push(`${where}: ${JSON.stringify(at)}, not ${JSON.stringify(expected)}`);
    if (problems.length > 8) break;
  }
  const state = await t.pageState(page);
  if (state.exitCode !== 0) problems.push(`exit code ${state.exitCode}`);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

// step=N opens paused there, the rest of the keys not read; Faster, then
// Play, plays to the last step and stops there.
async function openedAtAndPlayed(browser) {
  const keys = 'm\nf\nt\n00\n';
  const framed = t.frames(t.native(opts, 'treebuild', ['--frames', '--color=always'], keys).stdout);
  const page = await t.open(browser, opts, `program=treebuild&step=2&keys=${encodeURIComponent(keys)}`);
  await shownIs(page, 2);
  await t.idle(page);
  const problems = t.differences(await t.cells(page), framed[2]).map((d) => `step 2: ${d}`);
  let state = await t.pageState(page);
  if (state.phase !== 'waiting' || state.exitCode !== null) problems.push(`opened at step 2: ${state.phase}, ${state.exitCode}`);
  if (state.step.playing || state.step.pace !== 1000) problems.push(`paused at 1000 ms: ${JSON.stringify(state.step)}`);
  for (let i = 0; i < 3; i++) await page.click('#step-faster');
  await page.click('#step-play');
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 10000 });
  await shownIs(page, 4);
  state = await t.pageState(page);
  if (state.step.playing || state.step.pace !== 125) problems.push(`played to the end at 125 ms: ${JSON.stringify(state.step)}`);
  if ((await t.text(page, 'step-play')) !== 'Play') problems.push('the play button says Pause at the end');
  problems.push(...t.differences(await t.cells(page), framed[4]).map((d) => `step 4: ${d}`));
  // Ended, the steps still move.
  await page.click('#step-first');
  await shownIs(page, 0);
  problems.push(...page.errors);
  await page.close();
  return problems;
}

async function lastLineUnended(browser) {
  const page = await t.open(browser, opts, `program=treebuild&keys=${encodeURIComponent('m\nf\nzz')}`);
  await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 10000 });
  const status = await t.text(page, 'status');
  await page.close();
  return status.includes('From the address: the last line of keys, "zz", has no line end and is not applied.') ? [] : [status];
}

const { browser, close } = await t.launch(opts);
const checks = sessions.map(([program, keys]) => [`${program}: each step key and control against the frames`,
  () => eachKey(browser, program, keys)]);
checks.push(['step=2 opens paused there; faster, play to the end', () => openedAtAndPlayed(browser)]);
checks.push(['a last line without a line end is named', () => lastLineUnended(browser)]);
const code = await t.runChecks(checks);
await close();
process.exit(code);
