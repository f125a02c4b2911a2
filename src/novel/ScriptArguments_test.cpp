/*
 * Reads good and bad values by position from one shared argument list, and checks both the parsed
 * results and the wording of the errors.
 */
#include "novel/ScriptArguments.h"

#include <gtest/gtest.h>

namespace oboro {
namespace {

TEST(ScriptArguments, NumbersAndIdsParseOrNameWhatIsWrong)
{
    // Position 4 is empty and 11 is one past the last index, 10, so both must be reported as
    // missing.
    const ScriptArgs args = {"1.5", "+2", "-0.25", "1e1", "", "soon", "nan", "inf", "3.", "12", " 7 "};
    EXPECT_DOUBLE_EQ(NumberAt("Wait", args, 0), 1.5);
    EXPECT_DOUBLE_EQ(NumberAt("Wait", args, 1), 2);
    EXPECT_DOUBLE_EQ(NumberAt("Wait", args, 2), -0.25);
    EXPECT_DOUBLE_EQ(NumberAt("Wait", args, 3), 10);
    EXPECT_DOUBLE_EQ(NumberAt("Wait", args, 8), 3);
    EXPECT_EQ(IdAt("Goto", args, 9), 12);
    // Spaces around an ID are accepted.
    EXPECT_EQ(IdAt("Goto", args, 10), 7);
    struct Case {
        std::size_t Position;
        const char* Message;
    };
    for (Case c : {Case{4, "Wait argument 4 is missing"}, Case{11, "Wait argument 11 is missing"},
                   Case{5, "Wait argument 5 is not a number: \"soon\""}, Case{6, "is not a number: \"nan\""},
                   Case{7, "is not a number: \"inf\""}}) {
        try {
            NumberAt("Wait", args, c.Position);
            // Reached only when NumberAt returns instead of throwing; the position tells which
            // case it was.
            ADD_FAILURE() << c.Position;
        } catch (const ScriptError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    // "1.5" is a good number but not an integer, so only IdAt refuses it.
    EXPECT_THROW(IdAt("Goto", args, 0), ScriptError);
    EXPECT_THROW(IdAt("Goto", args, 4), ScriptError);
    EXPECT_THROW(ArgumentAt("ItemGet", args, 4), ScriptError);
}

}  // namespace
}  // namespace oboro
