/*
 * Checks TAsciiReplyLengths, which learns, per unit and command, the lengths of replies and uses
 * them to decide whether a reply is taken as the answer to the command just asked. Each case is a
 * script: Take calls with their expected result, mixed with GivenUp calls for requests abandoned
 * without a reply. A length two commands share identifies neither of them, while a length known
 * for only one lets a late reply of that command be turned away.
 */
#include "protocol/TAsciiReplyLengths.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum : std::uint8_t { First = 1, Second = 2, Third = 3, Fourth = 4, Fifth = 5 };

// One step on the line: a reply of a length to the command asked, or a
// request given up without a reply (`length` 0).
struct Step {
    std::uint8_t kind;
    int length;
    bool taken = true;
};

constexpr int kGivenUp = 0;

struct Case {
    const char *name;
    std::vector<Step> steps;
};

TEST(TAsciiReplyLengthsTest, LengthsTellLateRepliesWhereTheyDifferAndSharedOnesIdentifyNeither)
{
    // First case traced: 46, 22 and 38 are learnt for First, Second and Third. Then Third's reply
    // of 22 is refused because 22 belongs to Second, Second's reply of 46 is refused because 46 is
    // First's, and Second's reply of 22 is taken again.
    const Case cases[] = {
        {"distinct lengths are learnt and a late reply of another command's is turned away",
         {{First, 46}, {Second, 22}, {Third, 38}, {Third, 22, false}, {Second, 46, false}, {Second, 22}}},
        {"two commands of one length are both taken, from the first contact on",
         {{First, 90}, {Second, 24}, {Third, 130}, {Fourth, 124}, {Fifth, 124},
          {First, 90}, {Second, 24}, {Third, 130}, {Fourth, 124}, {Fifth, 124}}},
        {"every command of one length",
         {{First, 46}, {Second, 46}, {Third, 46}, {Fourth, 46}, {Fifth, 46}, {First, 46}}},
        {"a shared length still tells both commands from a third whose length is known, and a command not heard yet may share it too",
         {{Fourth, 124}, {Fifth, 124}, {Third, 130}, {Third, 124, false}, {First, 124}}},
        {"an unknown command's reply of the length of one given up is that one's late reply",
         {{Fourth, 124}, {Fourth, kGivenUp}, {Fifth, 124, false}, {Fifth, kGivenUp},
          {Fourth, 124}, {Fifth, 124}}},
        {"once the command given up is answered again, the shared length is learnt",
         {{Fourth, 124}, {Fifth, kGivenUp}, {Fourth, 124}, {Fifth, 124}, {Fourth, kGivenUp}, {Fifth, 124}}},
        {"a late reply of a distinct length is turned away whether or not its command was given up",
         {{Fourth, 124}, {Fifth, 108}, {Fourth, kGivenUp}, {Fifth, 124, false}, {Fifth, 108},
          {Fourth, 124}, {Fifth, 124, false}}},
    };
    for (const Case &c : cases) {
        TAsciiReplyLengths lengths;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            // A zero length records an abandoned request instead of calling Take.
            if (s.length == kGivenUp) {
                lengths.GivenUp(1, s.kind);
                continue;
            }
            EXPECT_EQ(lengths.Take(1, s.kind, s.length, false), s.taken) << c.name << ", step " << i;
        }
    }
}

TEST(TAsciiReplyLengthsTest, EachUnitHasItsOwnLengths)
{
    TAsciiReplyLengths lengths;
    // Unit 1 learns 46 for First and 22 for Second. Unit 2 can still take 46 for Second, but unit
    // 1 refuses it because 46 is First's length there.
    ASSERT_TRUE(lengths.Take(1, First, 46, false));
    ASSERT_TRUE(lengths.Take(1, Second, 22, false));
    EXPECT_TRUE(lengths.Take(2, Second, 46, false));
    EXPECT_FALSE(lengths.Take(1, Second, 46, false));
}

} // namespace
