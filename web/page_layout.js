// The terminal's size on the page: its columns and rows as they are, its
// cells as large as the window allows, so that a class sees it from the back
// of the room: as wide as the window, unless then the rows under it (the
// words, the controls, the status line) would leave the window at its foot.
//
// Without WebGL the terminal draws with the DOM: each run of like cells is
// text in the font, spaced by a letter spacing it takes from the font's
// width measured to whole pixels, so that the runs drift off the grid by a
// fraction of a cell, more on rows of many runs (a node box's key row). The
// spacing is set here from the font's width as the page lays it out.
'use strict';

(function (parts) {
  parts.layout = function (term) {
    const box = document.getElementById('terminal');
    const header = document.querySelector('header');
    const foot = document.getElementById('status-row');
    // Whatever stands between the terminal and the status line stays in view too.
    const under = [];
    for (let e = box.nextElementSibling; e !== null && e !== foot.nextElementSibling; e = e.nextElementSibling) under.push(e);

    // The font's advance and its line's height, per pixel of its size:
    // where to start looking.
    const probe = document.createElement('canvas').getContext('2d');
    probe.font = `100px ${term.options.fontFamily}`;
    const metrics = probe.measureText('W');
    const advance = metrics.width / 100;
    const lineHeight = (metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) / 100;
    // A long run of the font's text, whose width the page lays out as it lays out the terminal's.
    const ruler = document.createElement('span');
    ruler.style.cssText = 'white-space: pre; letter-spacing: 0; visibility: hidden;';
    ruler.style.fontFamily = term.options.fontFamily;
    ruler.textContent = 'W'.repeat(400);
    const holder = document.createElement('div');
    holder.style.cssText = 'position: absolute; left: 0; top: 0; width: 0; height: 0; overflow: hidden;';
    holder.appendChild(ruler);
    document.body.appendChild(holder);
    const screen = () => box.querySelector('.xterm-screen');

    const px = (style, name) => parseFloat(style.getPropertyValue(name)) || 0;
    function fit() {
      const body = getComputedStyle(document.body);
      const frame = getComputedStyle(box);
      const frameWidth = px(frame, 'padding-left') + px(frame, 'padding-right') + px(frame, 'border-left-width') + px(frame, 'border-right-width');
      const frameHeight = px(frame, 'padding-top') + px(frame, 'padding-bottom') + px(frame, 'border-top-width') + px(frame, 'border-bottom-width');
      const width = document.documentElement.clientWidth - px(body, 'margin-left') - px(body, 'margin-right') - frameWidth;
      const boxRect = box.getBoundingClientRect();
      const above = boxRect.top + window.scrollY;
      const below = foot.getBoundingClientRect().bottom - boxRect.bottom;
      const height = window.innerHeight - above - below - px(body, 'margin-bottom') - frameHeight;
      // The largest whole font size that fits, as the terminal measures it
      // (it measures on a canvas, which rounds a fractional size its own way).
      const fits = (size) => {
        if (term.options.fontSize !== size) term.options.fontSize = size;
        const r = screen().getBoundingClientRect();
        return r.width <= width && r.height <= height;
      };
      let size = Math.floor(Math.min(width / term.cols / advance, height / term.rows / lineHeight)) + 1;
      while (size > 6 && !fits(size)) size--;
      while (fits(size + 1)) size++;
      fits(size);
      const cell = screen().getBoundingClientRect().width / term.cols;
      ruler.style.fontSize = `${size}px`;
      const glyph = ruler.getBoundingClientRect().width / ruler.textContent.length;
      box.style.setProperty('--text-scale', String(cell / glyph));
    }

    fit();
    window.addEventListener('resize', fit);
    // The header and the rows under the terminal take more lines when their
    // words wrap; their height does not depend on the terminal's.
    if (window.ResizeObserver) {
      const watch = new ResizeObserver(fit);
      for (const e of [header, ...under]) watch.observe(e);
    }
    return { fit };
  };
})(window.pageParts = window.pageParts || {});
