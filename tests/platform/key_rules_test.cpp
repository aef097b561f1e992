#include "platform/key_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Break and Suspend count only where the keys are typed, Suspend only where
// a shell can continue the job; the other keys are the program's.
TEST(KeyRules, EachKeyActsByWhereTheKeysComeFrom) {
    struct Case {
        bool typed;
        bool suspendable;
        KeyKind kind;
        KeyAction action;
    };
    const Case cases[] = {
        {true, true, KeyKind::Break, KeyAction::Break},         {false, true, KeyKind::Break, KeyAction::PassOver},
        {true, true, KeyKind::Suspend, KeyAction::Suspend},     {true, false, KeyKind::Suspend, KeyAction::PassOver},
        {false, true, KeyKind::Suspend, KeyAction::PassOver},   {true, true, KeyKind::Character, KeyAction::Take},
        {false, false, KeyKind::Character, KeyAction::Take},    {true, true, KeyKind::Erase, KeyAction::Take},
        {false, false, KeyKind::Enter, KeyAction::Take},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << c.typed << " suspendable " << c.suspendable << " kind "
                                        << static_cast<int>(c.kind));
        KeyRules rules(c.typed, c.suspendable, 0);
        EXPECT_EQ(rules.actionFor({c.kind, 'a'}), c.action);
    }
}

// A line begins before the first key read and after each Enter, and only
// then: the keys between, a break passed over among them, start none.
TEST(KeyRules, ALineBeginsAtTheStartAndAfterEachEnter) {
    KeyRules rules(false, false, 0);
    std::string starts;
    const KeyKind keys[] = {KeyKind::Character, KeyKind::Break,     KeyKind::Enter, KeyKind::Enter,
                            KeyKind::Erase,     KeyKind::Character, KeyKind::Enter, KeyKind::Character};
    for (KeyKind kind : keys) {
        starts += rules.lineBegins() ? '|' : '.';
        rules.actionFor({kind, 'a'});
    }
    EXPECT_EQ(starts, "|..||..|");
}

TEST(KeyRules, OnlyKeysNotTypedAreDelayed) {
    EXPECT_EQ(KeyRules(false, false, 800).delayMillis(), 800);
    EXPECT_EQ(KeyRules(true, true, 800).delayMillis(), 0);
    EXPECT_EQ(KeyRules(true, false, 800).delayMillis(), 0);
}

}  // namespace
}  // namespace platform
