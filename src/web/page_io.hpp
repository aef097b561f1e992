#pragma once
// What the page gives a program, implemented in page_io.js: its terminal's
// bytes in and out, a wait the browser can leave (the one place the program
// is suspended and the page runs), and the end of the run.
#include <cstddef>

extern "C" {
// Sends bytes to the terminal.
void page_output(const char* data, std::size_t size);
// Takes up to `capacity` bytes of input: how many, 0 when none has come yet,
// -1 at the end of the input (scripted keys all played).
int page_read(unsigned char* buffer, int capacity);
// What woke page_wait; web/page_bridge.js names the same codes for the page.
enum PageWake { kPageInput = 0, kPageTimeUp = 1, kPageBreak = 2 };
// Suspends the program until input comes (when `onInput`), `millis` pass
// (never when negative) or a break is typed over scripted keys.
int page_wait(int millis, int onInput);
// Where the program is: the offset in its module of the innermost call in
// its own code outside this machine and the heap.
unsigned page_place();
// A line of words on what the last line read did to the tree (UTF-8);
// empty: nothing to say.
void page_explain(const char* text, std::size_t size);
// Takes up to `capacity` bytes typed for the steps over scripted keys: how
// many, 0 when none.
int page_step_keys(unsigned char* buffer, int capacity);
// The step shown: its number, the last one's (-1 while not known), its words
// (UTF-8), whether it plays, and the pace.
void page_stepped(int shown, int last, const char* words, std::size_t size, int playing, int paceMillis);
// A step of the run for the page to save: its figure in a handout (UTF-8
// HTML holding the step's SVG image) and what would close the handout were
// this the last. At each line's start and at the end.
void page_step(const char* figure, std::size_t figureSize, const char* closing, std::size_t closingSize);
// With the first picture shown after a line begins: the screen it is read
// on as text, as --frames prints it (UTF-8), and the tree as it stands, as
// JSON (web/page_tree.hpp).
void page_screen(const char* text, std::size_t size);
void page_tree(const char* json, std::size_t size);
// The run has ended with `exitCode`, which means `meaning` (UTF-8): the
// terminal shows the last picture; `text` is what the program prints when
// its output is not a terminal.
void page_finished(int exitCode, const char* meaning, const char* text, std::size_t size);
}
