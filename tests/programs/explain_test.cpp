// --explain's words: what each program says for each line, and, for random
// sessions, each line's facts held against the trees before and after it.
#include "programs/explain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "programs/baltree.hpp"
#include "programs/session.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "support/installed_heap.hpp"
#include "support/random_keys.hpp"
#include "support/trees.hpp"
#include "tree/balanced_tree.hpp"
#include "tree/plain_tree.hpp"

namespace {

using testing_support::keyOf;
using testing_support::keyText;

// Copies each line into a string of its own, because a string_view need not stay valid once the
// call returns.
struct Recorder final : platform::Narration {
    std::vector<std::string> lines;
    void say(std::string_view line) override { lines.emplace_back(line); }
};

template <programs::Program P>
std::vector<std::string> wordsFor(const std::vector<std::string>& lines) {
    testing_support::Session<P> s(lines);
    Recorder recorder;
    // The Session constructor has already called start, so the recorder hears only what the cycles
    // say. It has to live until run returns.
    s.program.narration = &recorder;
    s.run();
    return recorder.lines;
}

struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> words;  // one for each line
};

// The depth is the number of turns from the root. In the second case g goes left at m, l, k, j and
// i, then right at f: six turns, the first depth at which the words mention the corner box.
TEST(Explain, TreeBuildSaysWhereEachKeyWent) {
    const Case cases[] = {
        {{"m", "f", "t", "kiwi", "kiwi", "00"},
         {"m: new, the root", "f: new, left of m at depth 1", "t: new, right of m at depth 1",
          "kiwi: new, right of f at depth 2", "kiwi: already in the tree; nothing changes", "00: the end"}},
        {{"m", "l", "k", "j", "i", "f", "g", "00"},
         {"m: new, the root", "l: new, left of m at depth 1", "k: new, left of l at depth 2",
          "j: new, left of k at depth 3", "i: new, left of j at depth 4", "f: new, left of i at depth 5",
          "g: new, right of f at depth 6: too deep, drawn in the corner box", "00: the end"}},
        // As typed: blanks quoted, the empty line too; "00 " is a key.
        {{"a b", "", "00 ", "00"},
         {"'a b': new, the root", "'': new, left of 'a b' at depth 1", "'00 ': new, right of '' at depth 2",
          "00: the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsFor<programs::TreeBuild>(c.lines), c.words);
}

// Each deletion works on what the one before left behind. Once "-ba" has put ab at the root, bz is
// its only child, so "-ab" is a one-child case; likewise g is a leaf only after "-h" has moved it
// up under f.
TEST(Explain, TreeEditSaysWhichCaseEachDeletionWas) {
    const Case cases[] = {
        {{"+ba", "+ab", "+bz", "+ab", "-ba", "-ab", "-zz", "x"},
         {"+ba: new, the root", "+ab: new, left of ba at depth 1", "+bz: new, right of ba at depth 1",
          "+ab: already in the tree; nothing changes",
          "-ba: two children: ab, the rightmost key of its left subtree, takes its place",
          "-ab: one child, bz, moves up into its place", "-zz: not in the tree; nothing changes", "x: the end"}},
        {{"+m", "+f", "+h", "+g", "-h", "-g", "-m", "-m", ""},
         {"+m: new, the root", "+f: new, left of m at depth 1", "+h: new, right of f at depth 2",
          "+g: new, left of h at depth 3", "-h: one child, g, moves up into its place", "-g: a leaf, taken out",
          "-m: one child, f, moves up into its place", "-m: not in the tree; nothing changes", "'': the end"}},
        // The empty key, a key with a blank, and an end line with one, cut
        // to the three characters the line holds.
        {{"+", "+ a", "-", " +ab"},
         {"+: new, the root", "'+ a': new, right of '' at depth 1", "-: one child, ' a', moves up into its place",
          "' +a': the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsFor<programs::TreeEdit>(c.lines), c.words);
}

// The place and depth given are those where the key is hung in, before any rotation: c is at depth
// 2 under f although the rotation then lifts f to the root. Later lines count from the rotated
// tree, so t is right of m at depth 2.
TEST(Explain, BalTreeNamesEachRotation) {
    const Case cases[] = {
        // examples/rotations.txt: the four ways, one after the other.
        {{"m", "f", "c", "t", "x", "a", "b", "p", "o", "00"},
         {"m: new, the root", "f: new, left of m at depth 1",
          "c: new, left of f at depth 2; single rotation right at m: f on top", "t: new, right of m at depth 2",
          "x: new, right of t at depth 3; single rotation left at m: t on top", "a: new, left of c at depth 2",
          "b: new, right of a at depth 3; double rotation left at a, right at c: b on top",
          "p: new, right of m at depth 3",
          "o: new, left of p at depth 4; double rotation right at p, left at m: o on top", "00: the end"}},
        // A double rotation whose top is not the new key; a key already there.
        {{"m", "f", "t", "h", "g", "k", "k", "00"},
         {"m: new, the root", "f: new, left of m at depth 1", "t: new, right of m at depth 1",
          "h: new, right of f at depth 2",
          "g: new, left of h at depth 3; double rotation right at h, left at f: g on top",
          "k: new, right of h at depth 3; double rotation left at g, right at m: h on top",
          "k: already in the tree; nothing changes", "00: the end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wordsFor<programs::BalTree>(c.lines), c.words);
}

// A tree as the keys at their places, a place being the turns from the root
// ("" the root, "LR" the left child's right child).
template <class NodeT>
void collectPlaces(const NodeT* n, const std::string& at, std::map<std::string, std::string>& out) {
    // A missing child adds no entry, so a place absent from the map means that no node is there.
    if (n == nullptr) return;
    out[at] = keyText(n->key);
    collectPlaces(n->left, at + "L", out);
    collectPlaces(n->right, at + "R", out);
}

// The map holds copies of the keys, so it stays as it was when the tree changes afterwards. Two
// maps are equal just when the same keys stand at the same places, which compares shape as well as
// content.
template <class NodeT>
std::map<std::string, std::string> places(const NodeT* root) {
    std::map<std::string, std::string> out;
    collectPlaces(root, "", out);
    return out;
}

// The map is ordered by place, not by key, so this looks through all of it. A key stands at one
// place at most in a search tree without duplicates; nullopt means it is not there.
std::optional<std::string> placeOf(const std::map<std::string, std::string>& tree, const std::string& key) {
    for (const auto& [at, k] : tree)
        if (k == key) return at;
    return std::nullopt;
}

std::string side(const std::string& word) { return word == "left" ? "L" : "R"; }
std::string otherSide(const std::string& s) { return s == "L" ? "R" : "L"; }

// The words after the line, as words: punctuation dropped. The keys of the
// random sessions are letters, so each is one word.
std::vector<std::string> wordsAfterLine(const std::string& words) {
    std::vector<std::string> out;
    std::string word;
    // Skips the typed line up to the first ": ". The added blank ends the last word, which would
    // otherwise never be stored. "f: new, left of m at depth 1" gives new, left, of, m, at, depth,
    // 1, so the parent is word 3 and the depth word 6.
    for (const char c : words.substr(words.find(": ") + 2) + " ") {
        if (c == ' ' || c == ',' || c == ':' || c == ';') {
            // A comma and the blank after it are two separators in a row; the empty word between
            // them is dropped.
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

// Whether `words` from `at` on are `pattern`, in which "?" takes any word,
// appended to `taken`.
bool matches(const std::vector<std::string>& words, std::size_t at, const std::vector<std::string>& pattern,
             std::vector<std::string>& taken) {
    // The pattern must cover all the words that remain, not just their beginning. The min keeps
    // the unsigned subtraction from wrapping round when `at` lies past the end.
    if (words.size() - std::min(at, words.size()) != pattern.size()) return false;
    // Collected apart from `taken`, so a pattern that fails halfway leaves `taken` untouched.
    // factsHold relies on this: it tries one pattern after another with the same vector and then
    // reads it from index 0.
    std::vector<std::string> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "?") found.push_back(words[at + i]);
        else if (pattern[i] != words[at + i]) return false;
    }
    taken.insert(taken.end(), found.begin(), found.end());
    return true;
}

// Checks one line's words against the trees before and after it; a failure
// says what does not hold.
::testing::AssertionResult factsHold(const std::string& line, const std::string& key,
                                     const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after, bool cornerBox = true) {
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure() << what << ": \"" << line << "\" for " << key;
    };
    const std::vector<std::string> w = wordsAfterLine(line);
    const std::optional<std::string> was = placeOf(before, key);
    std::vector<std::string> t;  // the words taken
    // Both sentences promise an unchanged tree, but "already" needs the key to have been there and
    // "not" needs it to have been absent.
    if (matches(w, 0, {"already", "in", "the", "tree", "nothing", "changes"}, t) ||
        matches(w, 0, {"not", "in", "the", "tree", "nothing", "changes"}, t)) {
        if ((w[0] == "already") != was.has_value()) return fail("the key's presence");
        if (after != before) return fail("the tree changed");
        return ::testing::AssertionSuccess();
    }
    if (!w.empty() && w[0] == "new") {
        if (was) return fail("the key was there");
        std::string at;  // where the key was hung in
        // Counts "new the root"; the branch for a key below a parent sets it to 7, or 14 with the
        // corner box. Whatever follows must be a rotation.
        std::size_t next = 3;  // the word after where it went
        if (matches(w, 0, {"new", "the", "root"}, t)) {
            if (!before.empty()) return fail("not the first key");
        } else {
            if (w.size() < 7 || w[2] != "of" || w[4] != "at" || w[5] != "depth") return fail("words not understood");
            const std::optional<std::string> parent = placeOf(before, w[3]);
            // A place has one letter for each turn, so its length is its depth. The root's place
            // is "", and its child must therefore say depth 1. The parent is looked up in the tree
            // before the insertion, since a rotation may move it.
            if (!parent || parent->size() + 1 != std::stoul(w[6])) return fail("the parent's place");
            at = *parent + side(w[1]);
            next = 7;
            const std::vector<std::string> corner = {"too", "deep", "drawn", "in", "the", "corner", "box"};
            // Seven words say where the key went and seven more name the corner box, hence 14. The
            // size is tested first so that equal does not read past the end.
            const bool deep = w.size() >= 14 && std::equal(corner.begin(), corner.end(), w.begin() + 7);
            // baltree's picture never goes so deep: its heap holds nine keys.
            if (deep != (cornerBox && at.size() >= 6)) return fail("the corner box");
            if (deep) next += corner.size();
        }
        if (before.count(at)) return fail("the place is taken");
        // The tree with the key hung in but nothing rotated yet. Without a rotation it must equal
        // the tree afterwards, which proves that no other node moved. With one, it shows the nodes
        // as the rotation found them, the new key included.
        std::map<std::string, std::string> hungIn = before;
        hungIn[at] = key;
        if (w.size() == next) return after == hungIn ? ::testing::AssertionSuccess() : fail("changed more");
        // The node named is rotated: the key named is where it was, with it
        // below on the side the rotation turns to.
        std::string down, turnedAt, top;
        if (matches(w, next, {"single", "rotation", "?", "at", "?", "?", "on", "top"}, t)) {
            // For "single rotation right at m: f on top", m goes down to the right, so f must have
            // been its left child, as it is once c is hung in below f.
            down = side(t[0]);
            turnedAt = t[1];
            top = t[2];
            if (hungIn.at(*placeOf(before, turnedAt) + otherSide(down)) != top)
                return fail("the single rotation's top");
        } else if (matches(w, next, {"double", "rotation", "?", "at", "?", "?", "at", "?", "?", "on", "top"}, t)) {
            // For "double rotation left at a, right at c: b on top", the words taken are left, a,
            // right, c, b. The second turn decides the final shape: c goes down to the right. With
            // c at "L", a must be at "LL" and b at "LLR" before the turns; afterwards b is at "L",
            // a at "LL" and c at "LR".
            down = side(t[2]);
            turnedAt = t[3];
            top = t[4];
            const std::optional<std::string> q = placeOf(before, turnedAt);
            // The count comes before the at, which would throw for a place with no node. The two
            // turns must go opposite ways.
            if (!q || side(t[0]) != otherSide(down) || hungIn.count(*q + otherSide(down)) == 0 ||
                hungIn.at(*q + otherSide(down)) != t[1])
                return fail("the double rotation's first turn");
            const auto inner = hungIn.find(*q + otherSide(down) + down);
            if (inner == hungIn.end() || inner->second != top) return fail("the double rotation's top");
            if (after.count(*q + otherSide(down)) == 0 || after.at(*q + otherSide(down)) != t[1])
                return fail("the child turned first");
        } else {
            return fail("words not understood");
        }
        // Both kinds of rotation end alike: the top key stands where the turned node was before,
        // and the turned node is its child on the `down` side.
        const std::optional<std::string> q = placeOf(before, turnedAt);
        if (!q || after.count(*q) == 0 || after.at(*q) != top || after.count(*q + down) == 0 ||
            after.at(*q + down) != turnedAt)
            return fail("the rotation");
        return ::testing::AssertionSuccess();
    }
    // Neither unchanged nor new, so the words must describe a deletion, which needs the key in the
    // tree before and exactly one node fewer after.
    if (!was) return fail("the key was not there");
    const std::string at = *was;
    const bool left = before.count(at + "L") > 0, right = before.count(at + "R") > 0;
    if (placeOf(after, key) || after.size() + 1 != before.size()) return fail("the key still there");
    if (matches(w, 0, {"a", "leaf", "taken", "out"}, t)) {
        if (left || right) return fail("not a leaf");
        // Taking out a leaf moves nothing, so the old map without that one place must equal the
        // new one.
        std::map<std::string, std::string> without = before;
        without.erase(at);
        return after == without ? ::testing::AssertionSuccess() : fail("changed more");
    }
    if (matches(w, 0, {"one", "child", "?", "moves", "up", "into", "its", "place"}, t)) {
        // left == right rejects a leaf and a node with two children alike, and so ensures that the
        // place read next exists. With h at "LR" and g at "LRL", "-h" must leave g at "LR".
        if (left == right || before.at(at + (left ? "L" : "R")) != t[0]) return fail("the one child");
        return after.count(at) && after.at(at) == t[0] ? ::testing::AssertionSuccess() : fail("the child moved up");
    }
    if (matches(w, 0,
                {"two", "children", "?", "the", "rightmost", "key", "of", "its", "left", "subtree", "takes", "its",
                 "place"},
                t)) {
        if (!left || !right) return fail("not two children");
        // One step left, then right as long as there is a node. If the left child has no right
        // child, it is itself the rightmost key, as ab is for "-ba".
        std::string rightmost = at + "L";
        while (before.count(rightmost + "R")) rightmost += "R";
        if (before.at(rightmost) != t[0]) return fail("the rightmost key of the left subtree");
        return after.count(at) && after.at(at) == t[0] ? ::testing::AssertionSuccess() : fail("the key in its place");
    }
    return fail("words not understood");
}

// Three trees grow side by side from the same random texts: a plain one, a balanced one, and one
// that also loses keys. For each, the order is fixed: record the places, ask for the words, change
// the tree, compare. The words are a forecast made from the tree as it still is, so asking after
// the change would describe another case.
TEST(Explain, RandomSessionsSayWhatTheTreeOperationsDo) {
    const unsigned seed = testing_support::randomSeed();
    std::mt19937 random(seed);
    testing_support::InstalledHeap heap;
    for (int session = 0; session < 200; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        tree::Node<6>* plain = nullptr;
        tree::Node<2>* edited = nullptr;
        tree::BalancedNode<6>* balanced = nullptr;
        bool grown = false;
        for (int line = 0; line < 60; ++line) {
            // Few letters, so that keys come again and deletions find them.
            std::string text;
            // One or two letters out of six make 6 + 36 = 42 possible keys. Sixty lines must
            // therefore repeat some, and the "already in the tree" words come up in every session
            // for the two trees that never lose a key.
            for (int i = 1 + static_cast<int>(random() % 2); i > 0; --i) text += static_cast<char>('a' + random() % 6);
            const tree::Key<6> key = keyOf<6>(text);
            // The text has at most two characters, so it fits both key lengths uncut, and the same
            // text can be looked up in all three trees.
            const tree::Key<2> editKey = keyOf<2>(text);
            auto before = places(plain);
            std::string words = programs::explain::insertion(text, plain, key);
            tree::insertKey(plain, key);
            ASSERT_TRUE(factsHold(words, text, before, places(plain)));

            before = places(balanced);
            words = programs::explain::balancedInsertion(text, balanced, key);
            tree::insertBalanced(balanced, grown, key);
            ASSERT_TRUE(factsHold(words, text, before, places(balanced), false));

            before = places(edited);
            const bool remove = random() % 3 == 0;
            // The sign belongs to the typed line, not to the key. wordsAfterLine skips it with the
            // rest of the line, so factsHold is given the bare text.
            words = remove ? programs::explain::deletion("-" + text, edited, editKey)
                           : programs::explain::insertion("+" + text, edited, editKey);
            if (remove) tree::deleteKey(edited, editKey);
            else tree::insertKey(edited, editKey);
            ASSERT_TRUE(factsHold(words, text, before, places(edited)));
        }
        // Each session starts again from null roots, so its nodes are given back here rather than
        // piling up over 200 sessions.
        testing_support::releaseTree(plain);
        testing_support::releaseTree(edited);
        testing_support::releaseTree(balanced);
    }
}

}  // namespace
