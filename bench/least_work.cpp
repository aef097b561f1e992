// The least work a session's redraw can take: the same lines on standard
// input as treebuild, treeedit or baltree, the same screens, but per line
// only one walk of the tree that writes each visible box's cells once into
// a plain 80x25 array (of the boxes that all land in the top-left corner,
// only the last one drawn), then the input box. Each line's screen is
// consumed by a checksum. The final screen is printed as the programs print
// theirs when standard output is not a terminal.
//
// Its picture code is its own on purpose, sharing nothing with the window
// services or the tests' bare picture: it is the independent oracle that
// ctest holds the programs' screens against, so that a fault cannot hide by
// being in both.
//
//   least_work [treebuild|treeedit|baltree] [--frames FILE] [--checksum] < lines
//   least_work --session STYLE SEED LINES [--check-mix]   prints a random session
//   least_work --check TREEBUILD TREEEDIT BALTREE [SESSIONS]
//       runs random sessions through the real programs on pipes and compares
//       their final screens with this one's
//
// --frames writes every screen a terminal would be shown (before the first
// line, then after each): 80x25 cells of code and attribute, then the
// cursor's column, row and visibility, one byte each.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal_output.hpp"
#include "programs/key_list.hpp"
#include "tree/balanced_tree.hpp"
#include "tree/plain_tree.hpp"

namespace {

using platform::Attribute;
using platform::Cell;
using platform::makeAttribute;

constexpr int kColumns = platform::kColumns;
constexpr int kRows = platform::kStandardRows;
constexpr Attribute kStartColours = makeAttribute(15, 0);
constexpr Attribute kNodeFrame = makeAttribute(4, 0);
constexpr Attribute kNodeInside = makeAttribute(15, 1);
constexpr Attribute kInputFrame = makeAttribute(14, 0);
constexpr Attribute kInputInside = makeAttribute(15, 2);
// The single-line box glyphs of code page 437.
constexpr std::uint8_t kTopLeft = 218, kHorizontal = 196, kTopRight = 191, kVertical = 179, kBottomLeft = 192,
                       kBottomRight = 217;

struct Screen {
    std::array<Cell, kColumns * kRows> cells;
    platform::HardwareCursor cursor;
    Cell* row(int r) { return &cells[static_cast<std::size_t>(r) * kColumns]; }
};

// A framed box, blank inside, on corners already on the screen.
void paintFrame(Screen& s, int c1, int r1, int c2, int r2, Attribute frame, Attribute inside) {
    const int w = c2 - c1 + 1;
    Cell* top = s.row(r1) + c1;
    Cell* bottom = s.row(r2) + c1;
    top[0] = Cell{kTopLeft, frame};
    bottom[0] = Cell{kBottomLeft, frame};
    for (int x = 1; x < w - 1; ++x) top[x] = bottom[x] = Cell{kHorizontal, frame};
    top[w - 1] = Cell{kTopRight, frame};
    bottom[w - 1] = Cell{kBottomRight, frame};
    for (int y = r1 + 1; y < r2; ++y) {
        Cell* line = s.row(y) + c1;
        line[0] = Cell{kVertical, frame};
        for (int x = 1; x < w - 1; ++x) line[x] = Cell{' ', inside};
        line[w - 1] = Cell{kVertical, frame};
    }
}

// A node box, c1..c2 on rows r1..r1+2, its key written from the first inner
// cell and cut at the box's outer edge, over the right frame where it is cut.
template <std::size_t L>
void paintNode(Screen& s, int c1, int r1, int c2, const std::uint8_t* key) {
    const int w = c2 - c1 + 1;
    Cell* top = s.row(r1) + c1;
    Cell* middle = s.row(r1 + 1) + c1;
    Cell* bottom = s.row(r1 + 2) + c1;
    if (w == static_cast<int>(L) + 2) {
        static constexpr auto edge = [] {
            std::array<std::array<Cell, L + 2>, 2> rows{};
            for (std::size_t x = 0; x < L + 2; ++x) {
                rows[0][x] = Cell{kHorizontal, kNodeFrame};
                rows[1][x] = Cell{kHorizontal, kNodeFrame};
            }
            rows[0][0].code = kTopLeft;
            rows[0][L + 1].code = kTopRight;
            rows[1][0].code = kBottomLeft;
            rows[1][L + 1].code = kBottomRight;
            return rows;
        }();
        std::memcpy(top, edge[0].data(), sizeof edge[0]);
        std::memcpy(bottom, edge[1].data(), sizeof edge[1]);
        middle[0] = Cell{kVertical, kNodeFrame};
        for (std::size_t i = 0; i < L; ++i) middle[1 + i] = Cell{key[i], kNodeInside};
        middle[L + 1] = Cell{kVertical, kNodeFrame};
        return;
    }
    paintFrame(s, c1, r1, c2, r1 + 2, kNodeFrame, kNodeInside);
    const int fits = std::min(static_cast<int>(L), w - 1);
    for (int i = 0; i < fits; ++i) middle[1 + i] = Cell{key[i], kNodeInside};
}

// The same placement as the tree picture: a box that would reach below the
// screen is refused its move and stays in the top-left corner, where only
// the last one drawn shows; nothing else is drawn in rows 0 to 2 there.
template <class NodeT>
struct Walk {
    static constexpr std::size_t L = NodeT::keyLength;
    Screen& s;
    const NodeT* corner = nullptr;

    void visit(const NodeT* p, int centre, int span, int depth) {
        for (; p != nullptr; p = p->right) {
            const int row = 4 * depth;
            if (row + 2 > kRows - 1) {
                corner = p;
            } else {
                const int c1 = std::max(centre - 3, 0);
                paintNode<L>(s, c1, row, std::min(c1 + static_cast<int>(L) + 1, kColumns - 1), p->key.data());
            }
            const int half = span / 2;
            visit(p->left, centre - half, half, depth + 1);
            centre += half;
            span = half;
            ++depth;
        }
    }
};

template <class NodeT>
void paintTree(Screen& s, const NodeT* root) {
    Walk<NodeT> walk{s};
    walk.visit(root, 40, 40, 0);
    if (walk.corner != nullptr) paintNode<NodeT::keyLength>(s, 0, 0, 4, walk.corner->key.data());
}

// 64 bits over every cell: what stands in for showing the screen.
std::uint64_t checksum(const Screen& s) {
    std::uint64_t h = 0x9E3779B97F4A7C15u;
    const auto* words = reinterpret_cast<const unsigned char*>(s.cells.data());
    for (std::size_t i = 0; i < sizeof s.cells; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, words + i, 8);
        h = (h ^ w) * 0x100000001B3u;
        h ^= h >> 29;
    }
    return h;
}

struct Frames {
    std::FILE* file = nullptr;
    void put(const Screen& s) {
        if (file == nullptr) return;
        std::fwrite(s.cells.data(), sizeof(Cell), s.cells.size(), file);
        const unsigned char cursor[3] = {static_cast<unsigned char>(s.cursor.column),
                                         static_cast<unsigned char>(s.cursor.row), static_cast<unsigned char>(s.cursor.shown)};
        std::fwrite(cursor, 1, 3, file);
    }
};

enum class Style { TreeBuild, TreeEdit, BalTree };

struct StyleInfo {
    std::string_view prompt;  // up to its NUL
    int c1, r1, c2, r2;       // the input box
    std::size_t lineLength;   // what readString is given
    bool onBackdrop;
};

StyleInfo infoOf(Style style) {
    switch (style) {
        case Style::TreeBuild: return {" Enter strings, 00 terminates the list ", 0, 20, 7, 22, 6, false};
        case Style::TreeEdit:
            return {" Enter strings, + to add, - to delete, anything else terminates ", 0, 22, 4, 24, 3, true};
        case Style::BalTree: return {" Enter strings, 00 terminates the list ", 0, 22, 7, 24, 6, true};
    }
    return {};
}

struct Outcome {
    Screen screen;
    std::uint64_t sum = 0;
    std::size_t lines = 0;
};

void onHeapFull(void*, const void*) {
    std::fputs("least_work: the node heap is full\n", stderr);
    std::exit(3);
}

// One session. Line editing is the window services': printable characters
// up to the line's length, erase, and Enter; the decoder is the programs'.
Outcome run(Style style, std::string_view input, Frames frames) {
    // Nodes only: the windows this program does not make are what it saves.
    platform::Heap heap(platform::HeapShape{65535 * 16, 16}, &onHeapFull);
    platform::ProgramHeapScope heapScope(heap);
    const StyleInfo info = infoOf(style);

    Outcome o;
    Screen& s = o.screen;
    s.cells.fill(Cell{' ', kStartColours});
    for (std::size_t i = 0; i < info.prompt.size(); ++i)
        s.cells[i] = Cell{static_cast<std::uint8_t>(info.prompt[i]), kStartColours};
    Screen backdrop;
    paintFrame(backdrop, 0, 0, kColumns - 1, kRows - 1, kInputFrame, kInputInside);

    const auto inputBox = [&] {
        paintFrame(s, info.c1, info.r1, info.c2, info.r2, kInputFrame, kInputInside);
        s.cursor = platform::HardwareCursor{info.c1 + 1, info.r1 + 1, true};
    };
    const auto shown = [&] {
        o.sum += checksum(s);
        frames.put(s);
    };
    inputBox();
    shown();

    tree::Node<6>* plain6 = nullptr;
    tree::Node<2>* plain2 = nullptr;
    tree::BalancedNode<6>* balanced = nullptr;
    bool grown = false;

    platform::KeyDecoder decoder;
    std::uint8_t line[8];
    std::size_t typed = 0;
    for (const char byte : input) {
        const std::optional<platform::KeyPress> key = decoder.feed(static_cast<std::uint8_t>(byte));
        if (!key) continue;
        if (key->kind == platform::KeyKind::Erase) {
            if (typed > 0) --typed;
            continue;
        }
        if (key->kind == platform::KeyKind::Character) {
            if (key->code >= 32 && typed < info.lineLength) line[typed++] = key->code;
            continue;
        }
        if (key->kind != platform::KeyKind::Enter) continue;

        // The line as readString leaves it in a blank-filled buffer.
        std::array<std::uint8_t, 6> text;
        text.fill(' ');
        std::memcpy(text.data(), line, typed);
        if (typed < info.lineLength) text[typed] = 0;
        typed = 0;
        ++o.lines;
        switch (style) {
            case Style::TreeBuild: {
                const tree::Key<6> k = text;
                if (programs::isEndCommand(k)) return o;
                tree::insertKey(plain6, k);
                paintTree(s, plain6);
                break;
            }
            case Style::BalTree: {
                const tree::Key<6> k = text;
                if (programs::isEndCommand(k)) return o;
                tree::insertBalanced(balanced, grown, k);
                s.cells = backdrop.cells;
                paintTree(s, balanced);
                break;
            }
            case Style::TreeEdit: {
                const tree::Key<2> k{text[1], text[2]};
                if (text[0] == '+') tree::insertKey(plain2, k);
                else if (text[0] == '-') tree::deleteKey(plain2, k);
                else return o;
                s.cells = backdrop.cells;
                paintTree(s, plain2);
                break;
            }
        }
        inputBox();
        shown();
    }
    // The input ended inside a line: it stays echoed in the box.
    for (std::size_t i = 0; i < typed; ++i) s.row(info.r1 + 1)[info.c1 + 1 + static_cast<int>(i)] = Cell{line[i], kInputInside};
    return o;
}

std::string screenText(const Screen& s) {
    platform::Display display(kRows);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) display.at(x, y) = s.cells[static_cast<std::size_t>(y) * kColumns + x];
    return platform::renderText(display);
}

std::string readAll(std::FILE* f) {
    std::string data;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
    return data;
}

bool parseStyle(std::string_view name, Style& style) {
    if (name == "treebuild") style = Style::TreeBuild;
    else if (name == "treeedit") style = Style::TreeEdit;
    else if (name == "baltree") style = Style::BalTree;
    else return false;
    return true;
}

// Random sessions. A plain one: distinct keys of 1 to 6 printable
// characters (2 for treeedit, all of them inserts), then the end line. A
// mixed one, for the comparison with the programs, also repeats keys, types
// and erases, enters empty lines, deletes, and ends with sorted runs that
// reach the corner and both edges.
std::string session(Style style, unsigned seed, std::size_t lines, bool mixed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> printable('!', '~');
    std::string out;
    std::vector<std::string> used;
    std::set<std::string> seen;
    // Appended piece by piece: GCC 12 warns falsely on chains of + on strings.
    const auto addLine = [&out](std::string_view head, std::string_view tail) {
        out += head;
        out += tail;
        out += '\n';
    };
    const auto freshKey = [&](std::size_t length) {
        for (;;) {
            std::string k;
            const std::size_t n = length != 0 ? length : 1 + random() % 6;
            for (std::size_t i = 0; i < n; ++i) k += static_cast<char>(printable(random));
            if (k != "00" && seen.insert(k).second) return k;
        }
    };
    if (style == Style::TreeEdit) {
        const std::string letters = mixed ? "abcdefghijkl" : "";
        for (std::size_t i = 0; i < lines; ++i) {
            if (!mixed) {
                addLine("+", freshKey(2));
                continue;
            }
            const unsigned r = random() % 100;
            std::string k{letters[random() % letters.size()], letters[random() % letters.size()]};
            if (r < 55) addLine("+", k);
            else if (r < 90) addLine("-", k);
            else if (r < 93) addLine("+", "");
            else if (r < 95) addLine("-", "");
            else if (r < 97) addLine("+", k.substr(0, 1));
            else addLine("+q" + k.substr(0, 1) + "\b", k.substr(1));  // typed, erased, typed again
        }
        if (mixed)
            for (const char* k : {"zz", "zy", "zx", "zw", "zv", "zu", "zt", "zs", "!!", "!#", "!$"}) addLine("+", k);
        out += "x\n";
        return out;
    }
    for (std::size_t i = 0; i < lines; ++i) {
        const unsigned r = mixed ? random() % 100 : 0;
        if (r < 85 || used.empty()) {
            used.push_back(freshKey(0));
            addLine("", used.back());
        } else if (r < 92) {
            addLine("", used[random() % used.size()]);
        } else if (r < 94) {
            addLine("", "");
        } else {
            addLine(used[random() % used.size()], "\bq\x7f");  // erased, typed, erased
        }
    }
    if (mixed && style == Style::TreeBuild) {
        // Chains down the right and the left edge, into the corner.
        for (const char* k : {"~~~~~a", "~~~~~b", "~~~~~c", "~~~~~d", "~~~~~e", "~~~~~f", "~~~~~g"}) addLine(k, "");
        for (const char* k : {"!!!!!g", "!!!!!f", "!!!!!e", "!!!!!d", "!!!!!c", "!!!!!b", "!!!!!a"}) addLine(k, "");
    }
    out += "00\n";
    return out;
}

struct ProgramRun {
    std::string out;
    int exitCode = -1;
};

// The program with the session on a pipe of its own (through a file, so no
// pipe can fill) and its standard output read back.
ProgramRun runProgram(const std::string& path, const std::string& input) {
    char inputName[] = "/tmp/least_work_inputXXXXXX";
    const int inFd = ::mkstemp(inputName);
    if (inFd < 0 || ::write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        std::perror("least_work: input file");
        std::exit(2);
    }
    ::lseek(inFd, 0, SEEK_SET);
    ::unlink(inputName);
    int outPipe[2];
    if (::pipe(outPipe) != 0) std::exit(2);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(inFd, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::close(outPipe[0]);
        ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(inFd);
    ::close(outPipe[1]);
    ProgramRun result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(outPipe[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(outPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

int check(const std::string (&paths)[3], unsigned sessions) {
    const Style styles[3] = {Style::TreeBuild, Style::TreeEdit, Style::BalTree};
    const std::size_t lines[3] = {300, 400, 150};  // baltree: well inside its small heap
    unsigned passed = 0, failed = 0;
    // Its screens are UTF-8 text, so the programs print theirs in a UTF-8
    // locale too, whatever the caller's.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    for (int p = 0; p < 3; ++p) {
        for (unsigned seed = 1; seed <= sessions; ++seed) {
            const std::string input = session(styles[p], seed, lines[p], true);
            const std::string expected = screenText(run(styles[p], input, {}).screen);
            const ProgramRun actual = runProgram(paths[p], input);
            if (actual.exitCode == 0 && actual.out == expected) {
                ++passed;
                continue;
            }
            ++failed;
            std::fprintf(stderr, "%s, session %u: exit %d, screens %s\n", paths[p].c_str(), seed, actual.exitCode,
                         actual.out == expected ? "equal" : "differ");
            std::fprintf(stderr, "expected:\n%s\nactual:\n%s\n", expected.c_str(), actual.out.c_str());
        }
    }
    std::printf("least_work screens against the programs: %u passed, %u failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int usage() {
    std::fputs("usage: least_work [treebuild|treeedit|baltree] [--frames FILE] [--checksum] < lines\n"
               "       least_work --session STYLE SEED LINES [--mixed]\n"
               "       least_work --check TREEBUILD TREEEDIT BALTREE [SESSIONS]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Style style = Style::TreeBuild;
    if (!args.empty() && args[0] == "--check") {
        if (args.size() < 4) return usage();
        const std::string paths[3] = {std::string(args[1]), std::string(args[2]), std::string(args[3])};
        return check(paths, args.size() > 4 ? static_cast<unsigned>(std::atoi(argv[5])) : 4);
    }
    if (!args.empty() && args[0] == "--session") {
        if (args.size() < 4 || !parseStyle(args[1], style)) return usage();
        const std::string text = session(style, static_cast<unsigned>(std::atoi(argv[3])),
                                         static_cast<std::size_t>(std::atol(argv[4])),
                                         args.size() > 4 && args[4] == "--mixed");
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    Frames frames;
    bool showChecksum = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (parseStyle(args[i], style)) continue;
        if (args[i] == "--checksum") showChecksum = true;
        else if (args[i] == "--frames" && i + 1 < args.size()) frames.file = std::fopen(argv[++i + 1], "wb");
        else return usage();
    }
    const std::string input = readAll(stdin);
    const Outcome o = run(style, input, frames);
    if (frames.file != nullptr) std::fclose(frames.file);
    const std::string text = screenText(o.screen);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (showChecksum) std::fprintf(stderr, "%zu lines, checksum %016llx\n", o.lines, static_cast<unsigned long long>(o.sum));
    return 0;
}
