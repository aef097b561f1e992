// The page's start: the address read, the view, the bridge to the programs
// and the test and timing hooks joined, and the first run started.
// page_view.js, page_bridge.js and page_hooks.js, loaded before this, hold
// the parts.
'use strict';

(function (parts) {
  const query = new URLSearchParams(location.search);
  // What the address gives that the page cannot take is replaced, and the
  // status line says by what (`notes`), so that a demo's link with a slip
  // in it does not play something else unsaid.
  const said = [];
  const quoted = (value) => (value.length > 24 ? value.slice(0, 24) + '…' : value);
  const replaced = (name, given, used, why) => said.push(`${name}=${quoted(given)} is replaced by ${name}=${used} (${why})`);
  // A number the address gives, within the bounds the programs set.
  function number(name, fallback, least, most) {
    const given = query.get(name);
    if (given === null) return fallback;
    const value = /^[0-9]+$/.test(given) ? Number(given) : NaN;
    if (value >= least && value <= most) return value;
    const used = Number.isNaN(value) ? fallback : Math.min(Math.max(value, least), most);
    replaced(name, given, used, `${least} to ${most}`);
    return used;
  }
  const { rows, longestDelayMillis } = createTreeProgram.model;
  const programs = Array.from(document.getElementById('program').options, (o) => o.value);
  let program = query.get('program');
  if (program !== null && !programs.includes(program)) {
    replaced('program', program, programs[0], 'no such program');
    program = programs[0];
  }
  const script = query.get('keys');  // lines played as piped keys are
  // As from a pipe, a last line that the keys do not end is dropped.
  const last = script === null ? '' : script.split(/\r\n|\r|\n/).at(-1);
  if (last !== '')
    said.push(`the last line of keys, ${JSON.stringify(quoted(last))}, has no line end and is not applied`);
  const settings = {
    program,
    script,
    delay: number('delay', 0, 0, longestDelayMillis),
    step: query.has('step') ? number('step', 0, 0, 99999999) : -1,  // with keys: opened paused at this step
    rows: number('rows', rows.standard, rows.standard, rows.tallest),
    notes: said.length === 0 ? [] : [`From the address: ${said.join('; ')}.`],
    annotate: query.get('annotate') === '1',
  };

  const view = parts.view(settings);
  parts.layout(view.term);
  const hooks = parts.hooks(view);
  const bridge = parts.bridge(view, hooks.watch, settings);
  view.onKeys(bridge.input);
  view.onStepKeys((key) => {
    bridge.input(key);
    view.focus();
  });
  view.onRestart(() => bridge.start(view.chosen()));
  window.treePage = hooks.api;

  bridge.start(view.chosen());
  view.focus();
})(window.pageParts);
