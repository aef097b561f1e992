// The page's start: the address read, the view, the bridge to the programs
// and the test and timing hooks joined, and the first run started.
// page_view.js, page_bridge.js and page_hooks.js, loaded before this, hold
// the parts.
'use strict';

(function (parts) {
  const query = new URLSearchParams(location.search);
  const settings = {
    program: query.get('program'),
    script: query.get('keys'),  // lines played as piped keys are
    delay: Math.min(Math.max(parseInt(query.get('delay') || '0', 10) || 0, 0), 60000),
    rows: Math.min(Math.max(parseInt(query.get('rows') || '25', 10) || 25, 25), 50),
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
