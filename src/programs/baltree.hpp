#pragma once
// baltree: inserts every line typed into a height-balanced tree of
// 6-character keys and draws it afresh on a full-screen backdrop after each,
// until the line "00".
#include "platform/narration.hpp"
#include "platform/options.hpp"
#include "platform/profile.hpp"
#include "screen/window_services.hpp"
#include "tree/node.hpp"

namespace programs {

struct BalTree {
    static constexpr std::size_t KeyLength = 6;
    static const platform::Profile profile;
    static const screen::WindowDef inputWindowDef;
    static constexpr bool drawsOnBackdrop = true;  // backdrop.hpp

    tree::Key<KeyLength> inputLine{};
    bool grown = false;
    tree::BalancedNode<KeyLength>* root = nullptr;
    screen::Window inputWindow{};
    platform::Narration* narration = nullptr;  // --explain's words, when asked for
    platform::Annotation annotation = platform::Annotation::Off;  // --annotate's marks

    void start(screen::WindowServices& services);
    bool cycle(screen::WindowServices& services);
};

}  // namespace programs
