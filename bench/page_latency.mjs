// How quickly the browser page answers, in Debian's chromium (headless):
// page load to the first picture drawn, and one key to its picture at a
// given tree size, against one display frame of 16 ms. Run after ./build-web:
//   node bench/page_latency.mjs [--site build-wasm/site] [--http] [--nodes 1000]
// --http serves the site from 127.0.0.1 instead of opening it from disk.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import * as t from '../tests/web/page_support.mjs';

const args = process.argv.slice(2);
const arg = (name, fallback) => (args.includes('--' + name) ? args[args.indexOf('--' + name) + 1] : fallback);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const opts = {
  site: path.resolve(arg('site', path.join(root, 'build-wasm/site'))),
  chromium: arg('chromium', '/usr/bin/chromium'),
  modules: path.join(root, 'web/node_modules'),
};
const nodes = Number(arg('nodes', '1000'));
const rounds = Number(arg('rounds', '15'));

let server = null;
let base = `file://${opts.site}/index.html`;
if (args.includes('--http')) {
  server = http.createServer((req, res) => {
    const file = path.join(opts.site, new URL(req.url, 'http://x').pathname.replace(/\/$/, '/index.html'));
    fs.readFile(file, (err, data) => {
      res.writeHead(err ? 404 : 200, { 'Content-Type': file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : 'text/html' });
      res.end(data);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${server.address().port}/index.html`;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const show = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

const { browser, close } = await t.launch(opts);
async function openAt(query) {
  const page = await browser.newPage();
  await page.goto(`${base}?${query}`);
  await page.waitForFunction(() => window.treePage && treePage.state.pictures > 0, { timeout: 30000 });
  return page;
}

const loads = [];
const starts = [];
let renderer = null;
for (let i = 0; i < rounds; i++) {
  const page = await openAt('program=treebuild');
  const state = await page.evaluate(() => treePage.state);
  loads.push(state.firstPictureMs);
  starts.push(state.startedMs);
  renderer = state.renderer;
  await page.close();
}
console.log(`page load (${args.includes('--http') ? 'http' : 'file'}, ${renderer} renderer) to the terminal ready and the ` +
  `program asked for: ${show(starts)}; to the first picture drawn: ${show(loads)}`);

for (const program of ['treebuild', 'treeedit', 'baltree']) {
  // baltree's small heap holds no 1,000 nodes: as many as fit, near full.
  const size = program === 'baltree' ? Math.min(nodes, 250) : nodes;
  const rng = t.random(7);
  const keys = new Set();
  while (keys.size < size)
    keys.add(program === 'treeedit' ? '+' + String.fromCharCode(33 + rng.int(94), 33 + rng.int(94))
      : Array.from({ length: 6 }, () => rng.pick('abcdefghijklmnopqrstuvwxyz')).join(''));
  const page = await openAt(`program=${program}`);
  await page.evaluate((k) => treePage.term.input(k), [...keys].map((k) => k + '\r').join(''));
  await t.idle(page);
  const first = [...keys][0];
  const enter = [];
  const enterToTerminal = [];
  const enterToSent = [];
  const character = [];
  for (let i = 0; i < rounds; i++) {
    // A key already in the tree: the whole picture drawn again, the tree unchanged.
    for (const ch of first) {
      await page.keyboard.type(ch);
      await t.idle(page);
      character.push(await page.evaluate(() => treePage.state.keyToTerminalMs));
    }
    await page.keyboard.press('Enter');
    await t.idle(page);
    enter.push(await page.evaluate(() => treePage.state.keyToPictureMs));
    enterToTerminal.push(await page.evaluate(() => treePage.state.keyToTerminalMs));
    enterToSent.push(await page.evaluate(() => treePage.state.keyToSentMs));
  }
  const state = await t.pageState(page);
  if (state.phase !== 'waiting') console.log(`${program}: the run ended (${state.exitCode}) before the measurement`);
  console.log(`${program}, ${size} nodes: Enter to the new picture sent ${show(enterToSent)}; ` +
    `in the terminal's cells ${show(enterToTerminal)}; ` +
    `to it drawn ${show(enter)}; a character to its echo ${show(character)}`);
  await page.close();
}
await close();
if (server) server.close();
