// The program's side of the page (web/page_bridge.js holds the other): each
// call hands over to Module.page, which the page gives every run it starts.
mergeInto(LibraryManager.library, {
  page_output: function (data, size) {
    Module.page.output(HEAPU8.slice(data, data + size));
  },
  page_read: function (buffer, capacity) {
    var bytes = Module.page.take(capacity);
    if (bytes === null) return -1;
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  },
  // Returns the wake code the page wakes it with, as it is: PageWake, named
  // in page_io.hpp and, for the page, in web/page_bridge.js.
  page_wait: function (millis, onInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.wait(millis, onInput !== 0, wakeUp);
    });
  },
  page_step_keys: function (buffer, capacity) {
    var bytes = Module.page.stepKeys(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  },
  page_stepped: function (shown, last, words, size, playing, pace) {
    Module.page.stepped(shown, last, UTF8ToString(words, size), playing !== 0, pace);
  },
  page_explain: function (text, size) {
    Module.page.explain(UTF8ToString(text, size));
  },
  page_tree: function (json, size) {
    Module.page.tree(UTF8ToString(json, size));
  },
  page_screen: function (text, size) {
    Module.page.screen(UTF8ToString(text, size));
  },
  page_step: function (figure, figureSize, closing, closingSize) {
    Module.page.step(UTF8ToString(figure, figureSize), UTF8ToString(closing, closingSize));
  },
  page_finished: function (exitCode, meaning, text, size) {
    Module.page.finished(exitCode, UTF8ToString(text, size), UTF8ToString(meaning));
  },
});

// Every request the programs make of the heap notes its caller's place, and
// so does every window service, for the stop the heap makes when it runs
// out; in a page each answer would be a stack trace, which costs the browser
// some 50 times the program's own work. So the answer is 0 there, and a stop
// finds its place itself (page_place).
mergeInto(LibraryManager.library, {
  emscripten_return_address__deps: [],
  emscripten_return_address: function (level) {
    return 0;
  },
  // The offset in the module of the innermost call in the program's own
  // code, from the stack as the browser shows it (the module keeps its
  // functions' names): the first frame outside the page's machine and the
  // heap, as it is for the place of a stop on a terminal.
  page_place: function () {
    var limit = Error.stackTraceLimit;
    Error.stackTraceLimit = 64;
    var frames = new Error().stack.split('\n');
    Error.stackTraceLimit = limit;
    var machine = /^\s*at (web::|platform::Heap::|platform::allocate\(|platform::release\()/;
    for (var i = 0; i < frames.length; i++) {
      var place = /wasm-function\[\d+\]:0x([0-9a-f]+)/.exec(frames[i]);
      if (place && !machine.test(frames[i])) return parseInt(place[1], 16);
    }
    return 0;
  },
});
