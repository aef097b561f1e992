#pragma once
// treeedit: "+xy" inserts the 2-character key xy into a plain search tree,
// "-xy" deletes it; any other line ends the run. The tree is drawn afresh on a
// full-screen backdrop after every command.
#include "platform/narration.hpp"
#include "platform/options.hpp"
#include "platform/profile.hpp"
#include "screen/window_services.hpp"
#include "tree/node.hpp"

namespace programs {

struct TreeEdit {
    static constexpr std::size_t KeyLength = 2;
    static const platform::Profile profile;
    static const screen::WindowDef inputWindowDef;
    static constexpr bool drawsOnBackdrop = true;  // backdrop.hpp

    std::uint8_t inputLine[3] = {};
    tree::Key<KeyLength> typedKey{};
    tree::Node<KeyLength>* root = nullptr;
    screen::Window inputWindow{};
    platform::Narration* narration = nullptr;  // --explain's words, when asked for
    platform::Annotation annotation = platform::Annotation::Off;  // --annotate's marks

    void start(screen::WindowServices& services);
    bool cycle(screen::WindowServices& services);
};

}  // namespace programs
