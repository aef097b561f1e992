// The key decoder on arbitrary bytes, typed in UTF-8, in Latin-1 and in a
// charset of characters of more than one byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/key_decoder.hpp"

namespace {

using platform::Charset;
using platform::KeyDecoder;
using platform::KeyKind;
using platform::KeyPress;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

std::vector<KeyPress> decode(KeyDecoder& decoder, const std::uint8_t* data, std::size_t size) {
    std::vector<KeyPress> keys;
    for (std::size_t i = 0; i < size; ++i)
        if (const auto key = decoder.feed(data[i])) keys.push_back(*key);
    return keys;
}

void check(const Charset& charset, const std::uint8_t* data, std::size_t size) {
    KeyDecoder whole(charset);
    const std::vector<KeyPress> keys = decode(whole, data, size);
    whole.timeout();
    require(!whole.pending(), "still in a sequence after a timeout");

    std::size_t enters = 0, erases = 0, breaks = 0, suspends = 0;
    for (const KeyPress& key : keys) {
        switch (key.kind) {
            case KeyKind::Character: continue;
            case KeyKind::Enter: ++enters; break;
            case KeyKind::Erase: ++erases; break;
            case KeyKind::Break: ++breaks; break;
            case KeyKind::Suspend: ++suspends; break;
            default: require(false, "a key of no known kind");
        }
        require(key.code == 0, "a control key with a character code");
    }

    // Line ends, erasing, break and suspend get through whatever sequence
    // they cut into; CR LF is one line end. Only an old-style mouse report
    // (ESC [ M and three bytes of 20h and up) takes a DEL as its data. The
    // character of code 127 (U+2302) erases too, where it is typed.
    std::size_t wantEnters = 0, wantErases = 0, wantBreaks = 0, wantSuspends = 0, houses = 0;
    std::size_t reportLeft = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (reportLeft > 0 && b >= 0x20) {
            --reportLeft;
            continue;
        }
        reportLeft = i >= 2 && data[i - 2] == 0x1B && data[i - 1] == '[' && b == 'M' ? 3 : 0;
        wantEnters += b == '\r' || (b == '\n' && (i == 0 || data[i - 1] != '\r'));
        wantErases += b == 0x08 || b == 0x7F;
        wantBreaks += b == 0x03;
        wantSuspends += b == 0x1A;
    }
    for (const char* house : {"\xe2\x8c\x82", "\x81\x36\xe7\x37"})
        for (const std::uint8_t* at = data; at + std::strlen(house) <= data + size; ++at)
            houses += std::memcmp(at, house, std::strlen(house)) == 0;
    require(enters == wantEnters, "line ends lost or made up");
    require(erases >= wantErases, "erase keys lost");
    require(erases <= wantErases + houses, "erase keys made up");
    require(breaks == wantBreaks, "a break lost or made up");
    require(suspends == wantSuspends, "a suspend lost or made up");
    require(keys.size() - enters - wantErases - breaks - suspends <=
                size - wantEnters - wantErases - wantBreaks - wantSuspends,
            "more characters than bytes that could make them");

    // Bytes typed one at a time, with the wait for the next one timing out
    // whenever no sequence is open (and no CR waits for its LF): the same
    // keys as the bytes all at once.
    KeyDecoder slow(charset);
    std::vector<KeyPress> slowKeys;
    for (std::size_t i = 0; i < size; ++i) {
        if (const auto key = slow.feed(data[i])) slowKeys.push_back(*key);
        if (!slow.pending() && data[i] != '\r') slow.timeout();
    }
    require(slowKeys == keys, "idle timeouts between keys changed the keys");

    // A timeout leaves the decoder as good as new.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    KeyDecoder interrupted(charset);
    decode(interrupted, data, cut);
    interrupted.timeout();
    KeyDecoder fresh(charset);
    require(decode(interrupted, data + cut, size - cut) == decode(fresh, data + cut, size - cut),
            "a timeout did not leave the decoder fresh");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Charset latin1("ISO-8859-1");
    static const Charset gb18030("GB18030");
    for (const Charset* charset : {&Charset::utf8(), &latin1, &gb18030}) check(*charset, data, size);
    return 0;
}
