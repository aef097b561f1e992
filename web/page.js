// The page's start: the address read, the view, the bridge to the programs
// and the test and timing hooks joined, and the first run started.
// page_view.js, page_bridge.js and page_hooks.js, loaded before this, hold
// the parts.
'use strict';

(function (parts) {
  const query = new URLSearchParams(location.search);
  // A number the address gives, within the bounds the programs set.
  const number = (name, fallback, least, most) =>
    Math.min(Math.max(parseInt(query.get(name) || String(fallback), 10) || fallback, least), most);
  const { rows, longestDelayMillis } = createTreeProgram.model;
  const settings = {
    program: query.get('program'),
    script: query.get('keys'),  // lines played as piped keys are
    delay: number('delay', 0, 0, longestDelayMillis),
    rows: number('rows', rows.standard, rows.standard, rows.tallest),
    annotate: query.get('annotate') === '1',
  };

  const view = parts.view(settings);
  const hooks = parts.hooks(view);
  const bridge = parts.bridge(view, hooks.watch, settings);
  view.onKeys(bridge.input);
  view.onRestart(() => bridge.start(view.chosen()));
  window.treePage = hooks.api;

  bridge.start(view.chosen());
  view.focus();
})(window.pageParts);
