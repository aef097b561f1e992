// Writes what the page takes from the PC model before any program runs, as
// a script that ends the module's file (./build-web runs it under Node.js):
// the bounds of the address's rows and delay, and the colours. So the page
// keeps no copy of them.
#include <cstdio>
#include <string>

#include "platform/display.hpp"
#include "platform/options.hpp"
#include "platform/pc_colours.hpp"

namespace {

std::string list(int (*item)(int), bool hex) {
    std::string text = "[";
    for (int i = 0; i < static_cast<int>(platform::kPcColours.size()); ++i) {
        char one[16];
        if (hex) std::snprintf(one, sizeof one, "'#%06x'", static_cast<unsigned>(item(i)));
        else std::snprintf(one, sizeof one, "%d", item(i));
        text += (i > 0 ? ", " : "") + std::string(one);
    }
    return text + "]";
}

int rgbOf(int pc) { return static_cast<int>(platform::kPcColours[static_cast<std::size_t>(pc)].rgb); }
int ansiOf(int pc) { return platform::kPcColours[static_cast<std::size_t>(pc)].ansi; }
int pcOf(int ansi) {
    int pc = 0;
    while (ansiOf(pc) != ansi) ++pc;
    return pc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    const platform::Cell start{};
    std::fprintf(out,
                 "// Made by src/web/build_time/page_model.cpp from the PC model: what the page takes from it.\n"
                 "createTreeProgram.model = {\n"
                 "  rows: { standard: %d, tallest: %d },  // the terminal's, the address may ask for more\n"
                 "  longestDelayMillis: %d,\n"
                 "  colours: {\n"
                 "    vga: %s,  // each PC colour as VGA shows it\n"
                 "    ansiOfPc: %s,  // its place in the terminal's palette\n"
                 "    pcOfAnsi: %s,\n"
                 "    start: { ink: %d, paper: %d },  // the start window's, the terminal's own\n"
                 "  },\n"
                 "};\n",
                 platform::kStandardRows, platform::kTallestRows, platform::kLongestDelayMillis,
                 list(rgbOf, true).c_str(), list(ansiOf, false).c_str(), list(pcOf, false).c_str(),
                 platform::inkOf(start.attr), platform::paperOf(start.attr));
    return std::fclose(out) == 0 ? 0 : 1;
}
