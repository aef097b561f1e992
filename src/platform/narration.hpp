#pragma once
// Where the words go that say what each line read did to the tree: a line
// of text in code page 437 for every line, given as the line is applied. On
// the terminal it is the row below the picture; elsewhere, standard error.
#include <string_view>

namespace platform {

class Narration {
public:
    virtual ~Narration() = default;
    // Replaces the last line; an empty one: nothing to say.
    virtual void say(std::string_view line) = 0;
};

}  // namespace platform
