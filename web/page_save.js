// The page's pictures to keep: this step as PNG or SVG (the one shown, where
// the keys from the address are stepped), the handout of the steps so far
// (the words included), and the steps as an animated GIF at the run's pace
// (the steps' pace, where they are stepped). The module writes each step's figure and the handout's
// close as the run goes (the same writers as --format=html); the page only
// keeps them and turns them into files.
'use strict';

(function (parts) {
  // The PC's sixteen colours, and the pace of a run without a delay: as
  // --format=svg --frames has it.
  const defaultPaceMillis = 1000;
  // The images are 8 by 16 units a cell; a pixel each would leave the
  // one-unit lines between two pixels, so the pixels are half units.
  const scale = 2;

  parts.saves = function ({ delay }) {
    let pace = delay > 0 ? delay : defaultPaceMillis;
    const buttons = {
      png: document.getElementById('save-png'),
      svg: document.getElementById('save-svg'),
      handout: document.getElementById('save-handout'),
      gif: document.getElementById('save-gif'),
    };
    let program = '';
    let figures = [];
    let closing = '';
    let shown = null;  // the step shown, where they are stepped; else the last

    // As a file of its own, it ends with its line, as --format=svg's does.
    const imageOf = (figure) => figure.slice(figure.indexOf('<svg'), figure.indexOf('</svg>') + '</svg>'.length) + '\n';
    const enable = (on) => Object.values(buttons).forEach((b) => { b.disabled = !on; });

    function download(blob, name) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }

    // An SVG image drawn on a canvas of its own.
    async function drawn(svg) {
      const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
      try {
        const img = new Image();
        img.src = url;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth * scale;
        canvas.height = img.naturalHeight * scale;
        canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
        return canvas;
      } finally {
        URL.revokeObjectURL(url);
      }
    }

    const vga = () => createTreeProgram.model.colours.vga.map((hex) => {
      const n = parseInt(hex.slice(1), 16);
      return [n >> 16, (n >> 8) & 255, n & 255];
    });

    async function animation() {
      const palette = vga();
      const gif = gifenc.GIFEncoder();
      for (const figure of figures) {
        const canvas = await drawn(imageOf(figure));
        const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        gif.writeFrame(gifenc.applyPalette(data, palette), width, height, { palette, delay: pace, repeat: 0 });
      }
      gif.finish();
      return gif.bytes();
    }

    // Numbered as the steps and the handout's figures are, the start screen 0.
    const step = () => (shown === null ? figures.length - 1 : Math.min(shown, figures.length - 1));
    const actions = {
      svg: () => download(new Blob([imageOf(figures[step()])], { type: 'image/svg+xml' }), `${program}-step-${step()}.svg`),
      png: async () => {
        const number = step();
        const canvas = await drawn(imageOf(figures[number]));
        const name = `${program}-step-${number}.png`;
        canvas.toBlob((blob) => download(blob, name), 'image/png');
      },
      handout: () => download(new Blob([figures.join('') + closing], { type: 'text/html' }), `${program}-handout.html`),
      gif: async () => download(new Blob([await animation()], { type: 'image/gif' }), `${program}.gif`),
    };
    const menu = document.getElementById('save');
    for (const [name, button] of Object.entries(buttons)) {
      button.addEventListener('click', () => {
        menu.open = false;
        actions[name]();
      });
    }
    enable(false);

    return {
      started(name) {
        program = name;
        figures = [];
        closing = '';
        shown = null;
        enable(false);
      },
      // The step shown and the pace, where the keys from the address are
      // stepped: figure k is step k's.
      stepped(where) {
        shown = where.shown;
        pace = where.pace;
      },
      // The picture a line is read on, or the last one.
      step(figure, close) {
        figures.push(figure);
        closing = close;
        enable(true);
      },
    };
  };
})(window.pageParts = window.pageParts || {});
