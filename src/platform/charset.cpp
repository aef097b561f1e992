#include "platform/charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>

#include "platform/cp437.hpp"

namespace platform {
namespace {

// B3h to DAh, the box glyphs: ┤ and ╢ are both a tee to the left (u), ╔ and
// ┌ both a top-left corner (l), and so on.
constexpr std::string_view kBoxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr int kFirstBox = 0xB3;

// Copies without a length check, so callers must pass at most the four bytes a Glyph holds.
Glyph glyphOf(std::string_view bytes, bool lineDrawing = false) {
    Glyph g;
    std::memcpy(g.bytes, bytes.data(), bytes.size());
    g.size = static_cast<std::uint8_t>(bytes.size());
    g.lineDrawing = lineDrawing;
    return g;
}

bool isUtf8Name(const char* codeset) {
    return ::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0;
}

// The character in the codeset, if it has it as a sequence that takes one
// cell and leaves no shift state behind.
class Converter {
public:
    explicit Converter(const char* codeset)
        : cd_(::iconv_open(codeset, "UTF-8")),
          // Only the locale in force knows how wide its characters are.
          widthsKnown_(std::strcmp(::nl_langinfo(CODESET), codeset) == 0) {}
    ~Converter() {
        if (cd_ != kNone) ::iconv_close(cd_);
    }
    // The descriptor is closed in the destructor, so a copy would close it twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::optional<std::string> operator()(std::uint8_t code) const {
        const char32_t ch = cp437ToUnicode(code);
        if (cd_ == kNone) {
            // With no converter to ask, only 20h to 7Eh count as present.
            if (ch >= 0x20 && ch < 0x7F) return std::string(1, static_cast<char>(ch));
            return std::nullopt;
        }
        // A glyph two cells wide would push the rest of its row out of place.
        if (widthsKnown_ && ch >= 0x80 && ::wcwidth(static_cast<wchar_t>(ch)) != 1) return std::nullopt;
        std::string utf8;
        appendGlyph(utf8, code);
        char* in = utf8.data();
        std::size_t inLeft = utf8.size();
        char buffer[16];
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Anything but an exact conversion counts as none.
        if (::iconv(cd_, &in, &inLeft, &out, &outLeft) != 0 || inLeft != 0) return std::nullopt;
        // Writes whatever returns the codeset to its initial state, so that a shift sequence shows
        // up in the bytes tested below.
        if (::iconv(cd_, nullptr, nullptr, &out, &outLeft) != 0) return std::nullopt;
        const std::string_view bytes(buffer, static_cast<std::size_t>(out - buffer));
        if (bytes.empty() || bytes.size() > sizeof Glyph{}.bytes) return std::nullopt;
        // Shift sequences and control bytes have no place in a cell.
        for (char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            if (u < 0x20 || u == 0x7F) return std::nullopt;
        }
        return std::string(bytes);
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_;
    bool widthsKnown_;
};

}  // namespace

char Charset::lineDrawingLetter(std::uint8_t code) {
    const int i = code - kFirstBox;
    // B3h gives index 0, 'x'; C4h gives 17, 'q'; DBh gives 40, past the end, so 0.
    return i >= 0 && i < static_cast<int>(kBoxLetters.size()) ? kBoxLetters[static_cast<std::size_t>(i)] : 0;
}

Charset::Charset() {
    for (int code = 0; code < 256; ++code) {
        std::string bytes;
        appendGlyph(bytes, static_cast<std::uint8_t>(code));
        screen_[static_cast<std::size_t>(code)] = text_[static_cast<std::size_t>(code)] = glyphOf(bytes);
    }
}

Charset::Charset(const char* codeset) : Charset() {
    // The delegated constructor has already filled both tables, and typed_ stays empty.
    if (isUtf8Name(codeset)) return;
    utf8_ = false;
    const Converter convert(codeset);
    for (int n = 0; n < 256; ++n) {
        const auto code = static_cast<std::uint8_t>(n);
        const std::optional<std::string> local = convert(code);
        Glyph& screen = screen_[code];
        Glyph& text = text_[code];
        if (const char letter = lineDrawingLetter(code)) {
            screen = glyphOf(std::string_view(&letter, 1), true);
            // Text prefers the codeset's own box glyph, while the screen takes the DEC letter
            // either way. Without one, C4h ('q') becomes "-" and a corner "+".
            text = local ? glyphOf(*local) : glyphOf(letter == 'q' ? "-" : letter == 'x' ? "|" : "+");
        } else {
            screen = text = glyphOf(local ? std::string_view(*local) : "?");
        }
        // Sequences that start with an ASCII byte are left out, so typed() answers Unknown for
        // them.
        if (local && static_cast<unsigned char>((*local)[0]) >= 0x80) typed_.emplace_back(*local, code);
    }
    // typed() searches by halves and relies on this order.
    std::sort(typed_.begin(), typed_.end());
}

Charset Charset::fromEnvironment() {
    // Must come first: nl_langinfo reports the locale in force, which is "C" until it is set.
    std::setlocale(LC_CTYPE, "");
    return Charset(::nl_langinfo(CODESET));
}

std::string Charset::textOf(std::string_view codes) const {
    std::string out;
    for (const char c : codes) {
        const Glyph& g = text(static_cast<std::uint8_t>(c));
        out.append(g.bytes, g.size);
    }
    return out;
}

const Charset& Charset::utf8() {
    static const Charset charset;
    return charset;
}

Charset::Decoded Charset::typed(const std::uint8_t* bytes, std::size_t size) const {
    const std::string_view key(reinterpret_cast<const char*>(bytes), size);
    const auto it = std::lower_bound(typed_.begin(), typed_.end(), key,
                                     [](const auto& entry, std::string_view k) { return entry.first < k; });
    // Sequences beginning with the key sort together from the key onwards, an exact match first,
    // so one entry settles it. If the list holds A4h A2h but no lone A4h, A4h gives Prefix and
    // both bytes give Code.
    if (it == typed_.end() || std::string_view(it->first).substr(0, size) != key) return {Typed::Unknown, 0};
    if (it->first.size() == size) return {Typed::Code, it->second};
    return {Typed::Prefix, 0};
}

}  // namespace platform
