#pragma once
// treebuild: inserts every line typed into a plain search tree of 6-character
// keys and draws the whole tree after each, until the line "00".
#include "platform/narration.hpp"
#include "platform/options.hpp"
#include "platform/profile.hpp"
#include "screen/window_services.hpp"
#include "tree/node.hpp"

namespace programs {

struct TreeBuild {
    static constexpr std::size_t KeyLength = 6;
    static const platform::Profile profile;
    static const screen::WindowDef inputWindowDef;
    // Its nodes never move, so each picture is drawn over the one before.
    static constexpr bool drawsOnBackdrop = false;

    tree::Key<KeyLength> inputLine{};
    tree::Node<KeyLength>* root = nullptr;
    platform::Narration* narration = nullptr;  // --explain's words, when asked for
    platform::Annotation annotation = platform::Annotation::Off;  // --annotate's marks

    void start(screen::WindowServices& services);
    // One cycle: read a line and act on it. False when the line ends the run.
    bool cycle(screen::WindowServices& services);
};

}  // namespace programs
