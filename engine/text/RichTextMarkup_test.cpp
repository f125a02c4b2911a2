#include "engine/text/RichTextMarkup.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct PrefixCase {
    const char* Text;
    std::size_t Count;
    const char* Expected;
};

TEST(RichTextMarkup, PrefixNeverSplitsATag)
{
    const PrefixCase cases[] = {
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"a<color=#ff0000>bc</color>d", 1, "a"},
        {"a<color=#ff0000>bc</color>d", 2, "a<color=#ff0000>b"},
        {"a<color=#ff0000>bc</color>d", 3, "a<color=#ff0000>bc"},
        {"a<color=#ff0000>bc</color>d", 4, "a<color=#ff0000>bc</color>d"},
        {"<size=40>大</size>きな", 1, "<size=40>大"},
        {"<b>太字</b>", 9, "<b>太字</b>"},
        // Unknown tags and stray brackets are text, one character each.
        {"<x>y", 2, "<x"},
        {"a<b", 2, "a<"},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(MarkupPrefix(c.Text, c.Count), c.Expected) << c.Text << " @" << c.Count;
    }
}

TEST(RichTextMarkup, TagsAreRecognisedWithTheirValues)
{
    MarkupTag tag{};
    EXPECT_EQ(MatchMarkupTag("<size=48>x", tag), 9u);
    EXPECT_EQ(tag.Kind, MarkupTagKind::SizeOpen);
    EXPECT_FLOAT_EQ(tag.Size, 48);
    EXPECT_EQ(MatchMarkupTag("<color=#11223344>", tag), 17u);
    EXPECT_EQ(tag.Rgba, 0x11223344u);
    EXPECT_EQ(MatchMarkupTag("<color=#112233>", tag), 15u);
    EXPECT_EQ(tag.Rgba, 0x112233FFu);
    for (const char* bad : {"<size=>", "<size=-3>", "<color=#12345>", "<color=#gg0000>", "<bold>", "<size=4"}) {
        EXPECT_EQ(MatchMarkupTag(bad, tag), 0u) << bad;
    }
}

TEST(RichTextMarkup, CountsAndLengths)
{
    EXPECT_EQ(VisibleCharacterCount("<color=#ffffff>こんにちは</color>\n!"), 7u);
    EXPECT_EQ(StripMarkup("<b>強く</b>、<size=20>小さく</size>"), "強く、小さく");
    // Tags count toward the UTF-16 length; a character outside the BMP counts twice.
    EXPECT_EQ(Utf16Length("<b>あ</b>"), 8u);
    EXPECT_EQ(Utf16Length("\xF0\x9F\x8C\x99"), 2u);
}

TEST(RichTextMarkup, UnclosedBracketsAreTextAndReadInOnePass)
{
    // A tag never spans a '<', so only the last bracket before the '>' opens one.
    EXPECT_EQ(StripMarkup("<<b>x</b>"), "<x");
    EXPECT_EQ(StripMarkup("<size=<b>4>"), "<size=4>");
    EXPECT_EQ(VisibleCharacterCount("<<<<"), 4u);
    // Eight million unclosed brackets: one pass is milliseconds, a search to
    // the end of the text from every bracket would not finish in the test's
    // time limit.
    std::string brackets;
    for (int i = 0; i < 4'000'000; ++i) {
        brackets += "<b";
    }
    brackets += "<size=20>x";
    EXPECT_EQ(VisibleCharacterCount(brackets), 8'000'001u);
    EXPECT_EQ(MarkupPrefix(brackets, 8'000'001).size(), brackets.size());
}

}  // namespace
}  // namespace engine
