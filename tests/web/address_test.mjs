// Values in the page's address that the page cannot take: each is replaced,
// and the status line says which value was replaced by which, for as long as
// the page shows; the run is the one the replacement asks for.
import * as t from './page_support.mjs';

const opts = t.options();

const replacedBy = (name, given, used) => `${name}=${given} is replaced by ${name}=${used} (`;
const lastLine = (line) => `the last line of keys, ${JSON.stringify(line)}, has no line end and is not applied`;

// [address, what the status line must say (or [] for nothing replaced), program run, terminal rows]
const cases = [
  ['program=constructor', [replacedBy('program', 'constructor', 'treebuild')], 'treebuild', 25],
  ['program=__proto__', [replacedBy('program', '__proto__', 'treebuild')], 'treebuild', 25],
  ['program=toString', [replacedBy('program', 'toString', 'treebuild')], 'treebuild', 25],
  ['program=nope', [replacedBy('program', 'nope', 'treebuild')], 'treebuild', 25],
  ['program=baltree&rows=999', [replacedBy('rows', '999', '50')], 'baltree', 50],
  ['program=baltree&rows=abc', [replacedBy('rows', 'abc', '25')], 'baltree', 25],
  ['program=baltree&rows=24&delay=-5&keys=m%0A00%0A', [replacedBy('delay', '-5', '0'), replacedBy('rows', '24', '25')], 'baltree', 25],
  ['program=baltree&rows=40&delay=10&keys=m%0A00%0A', [], 'baltree', 40],
  ['program=treebuild&keys=m%0Af%0Azz', [lastLine('zz')], 'treebuild', 25],
  ['program=treeedit&keys=%2Bab%0A%2Bcd', [lastLine('+cd')], 'treeedit', 25],
  ['program=treebuild&keys=m%0Af%0D', [], 'treebuild', 25],
];

async function address(browser, query, said, program, rows) {
  const page = await t.open(browser, opts, query);
  const problems = [];
  const check = async (when) => {
    const status = await t.text(page, 'status');
    for (const s of said) if (!status.includes(s)) problems.push(`${when}: the status line does not say ${JSON.stringify(s)}: ${status}`);
    if (said.length > 0 && !status.includes('From the address: ')) problems.push(`${when}: ${status}`);
    if (said.length === 0 && /From the address|replaced|not applied/.test(status)) problems.push(`${when}: ${status}`);
    if (!status.startsWith(program + ' ')) problems.push(`${when}: not ${program}'s status: ${status}`);
  };
  await check('running');
  const chosen = await page.evaluate(() => document.getElementById('program').value);
  if (chosen !== program) problems.push(`the choice shows ${JSON.stringify(chosen)}`);
  const got = await page.evaluate(() => treePage.term.rows);
  if (got !== rows) problems.push(`${got} rows, not ${rows}`);
  // The run is the program's own from its start; Run again runs it again.
  if (!query.includes('keys=')) {
    const framed = t.frames(t.native(opts, program, ['--frames', '--color=always'], '').stdout);
    problems.push(...t.differences(await t.cells(page), framed[0]));
    await page.click('#run-again');
    await t.idle(page);
    const state = await t.pageState(page);
    if (state.runs !== 2 || state.phase !== 'waiting') problems.push(`after Run again: ${JSON.stringify(state)}`);
  } else {
    await page.waitForFunction(() => treePage.state.phase === 'ended', { timeout: 30000 });
    await check('ended');
  }
  problems.push(...page.errors);
  await page.close();
  return problems;
}

const { browser, close } = await t.launch(opts);
const code = await t.runChecks(cases.map(([query, said, program, rows]) =>
  [query, () => address(browser, query, said, program, rows)]));
await close();
process.exit(code);
