#include "engine/text/TextLayout.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "engine/text/RichTextMarkup.h"
#include "engine/text/TextTesting.h"

namespace engine {
namespace {

using testing::GlyphText;
using testing::Join;
using testing::LineTexts;

// Full-width characters of Noto Sans CJK advance exactly one em, so a box
// N em wide holds N of them.
constexpr float em = 48;

class TextLayoutTest : public ::testing::Test {
protected:
    FontLibrary _fonts{SystemFontFiles()};

    // Overwrites the default size of any style passed in, so that one em is 48 pixels in these
    // tests; the other style fields are kept. The draw scale stays at 1.
    TextLayout Layout(std::string_view markup, float boxWidth = 0, TextStyle style = {}, float boxHeight = 0)
    {
        style.DefaultSize = em;
        return LayoutRichText(markup, style, boxWidth, boxHeight, _fonts);
    }
    // Lays out without wrapping. Trailing spaces are not part of the width, so "one two " measures
    // the same as "one two".
    float WidthOf(std::string_view text) { return Layout(text).Size.X; }
};

TEST_F(TextLayoutTest, TagsBecomeStyleNeverGlyphsAndIndicesFollowTheParser)
{
    struct Case {
        const char* Markup;
        const char* Glyphs;
    };
    // Malformed and unknown tags must come out as glyphs. The space, \n and \r yield no glyph but
    // are still counted, and the last case is tags alone, with neither glyphs nor visible
    // characters.
    const Case cases[] = {
        {"<size=60>大</size>小", "大小"},
        {"<color=#FF000080>赤</color><b>太</b><i>斜</i>", "赤太斜"},
        {"<unknown>x", "<unknown>x"},
        {"a<b", "a<b"},
        {"<size=oops>字", "<size=oops>字"},
        {"一 二\n三\r\n四", "一二三四"},
        {"<b></b><color=#123456></color>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Markup);
        TextLayout layout = Layout(c.Markup);
        EXPECT_EQ(GlyphText(layout), c.Glyphs);
        // The layout and the markup counter must agree, or a typing position would point at
        // different characters in each.
        EXPECT_EQ(layout.VisibleCount, VisibleCharacterCount(c.Markup));
        // Each glyph's index points at its own character in the tag-free text.
        std::string plain = StripMarkup(c.Markup);
        // Byte offset and visible index advance together and only forwards, which relies on glyphs
        // being in visible order. In "一 二" the second glyph has index 2, so the walk steps over 一
        // and the space before it reads 二.
        std::size_t offset = 0;
        std::uint32_t index = 0;
        for (const PositionedGlyph& glyph : layout.Glyphs) {
            std::size_t length = 0;
            while (index < glyph.VisibleIndex) {
                DecodeUtf8(plain, offset, length);
                offset += length;
                ++index;
            }
            EXPECT_EQ(DecodeUtf8(plain, offset, length), glyph.CodePoint) << "visible index " << glyph.VisibleIndex;
        }
    }
}

TEST_F(TextLayoutTest, NestedTagsSetSizeColourWeightAndSlantPerGlyph)
{
    // The sizes in force are 60, then 30 for 小, then 60 again once the inner tag closes. Bold ends
    // before 中 while red goes on, and the </b></size> after 斜 has nothing left to close.
    TextLayout layout = Layout("<size=60>大<color=#FF0000><b>赤<size=30>小</size></b>中</color></size>"
                               "<i>斜</i></b></size>並");
    // Fatal on mismatch, because the loop below indexes the glyphs by position.
    ASSERT_EQ(GlyphText(layout), "大赤小中斜並");
    struct Expected {
        int PixelSize;
        Color TextColor;
        FontWeight Weight;
        FontSlant Slant;
    };
    const Color red{1, 0, 0, 1};
    const Expected expected[] = {
        {60, Color::White(), FontWeight::Regular, FontSlant::Upright},
        {60, red, FontWeight::Bold, FontSlant::Upright},
        {30, red, FontWeight::Bold, FontSlant::Upright},
        {60, red, FontWeight::Regular, FontSlant::Upright},
        {48, Color::White(), FontWeight::Regular, FontSlant::Italic},
        // Stray closing tags change nothing.
        {48, Color::White(), FontWeight::Regular, FontSlant::Upright},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.Glyphs[i].PixelSize, expected[i].PixelSize);
        EXPECT_EQ(layout.Glyphs[i].TextColor, expected[i].TextColor);
        EXPECT_EQ(layout.Glyphs[i].Weight, expected[i].Weight);
        EXPECT_EQ(layout.Glyphs[i].Slant, expected[i].Slant);
    }
    // The pen advances by each glyph's own size.
    EXPECT_FLOAT_EQ(layout.Glyphs[1].X - layout.Glyphs[0].X, 60);
    // 小 is set at 30 pixels, so 中 starts 30 further on although it is itself 60 wide.
    EXPECT_FLOAT_EQ(layout.Glyphs[3].X - layout.Glyphs[2].X, 30);
}

TEST_F(TextLayoutTest, JapaneseWrapsAnywhereButKeepsTheLineBreakingRules)
{
    struct Case {
        const char* Name;
        const char* Text;
        int WidthInCharacters;
        const char* Lines;
    };
    const Case cases[] = {
        {"plain text fills each line", "あいうえおかきく", 3, "あいう|えおか|きく"},
        {"。 hangs in the margin rather than take a character down", "あいう。えお", 3, "あいう。|えお"},
        {"、 hangs in the margin too", "あいう、えお", 3, "あいう、|えお"},
        {"。 after a closing bracket does not hang", "あいう」。", 3, "あい|う」。"},
        {"what follows a hanging 。 may not start a line either", "あいう。」え", 3, "あい|う。」|え"},
        {"a line may not start with a closing bracket", "「あい」です", 3, "「あ|い」で|す"},
        {"a line may not end with an opening bracket", "あい「う」", 3, "あい|「う」"},
        {"an opening bracket goes down with what it opens", "あいう『え』", 4, "あいう|『え』"},
        {"a small kana stays with its syllable", "あきょう", 2, "あ|きょ|う"},
        {"a long-vowel mark stays with its syllable", "あいラー", 3, "あい|ラー"},
        {"consecutive forbidden characters go down together", "あいう！？", 4, "あい|う！？"},
        {"an ellipsis pair is not split", "あいう……", 4, "あい|う……"},
        {"a dash pair is not split", "あいう――", 4, "あいう|――"},
        {"closing punctuation after a closing bracket", "あい「う」。", 4, "あい|「う」。"},
        {"。 after a closing bracket hangs", "あい「う」。", 5, "あい「う」。"},
        {"iteration mark stays with its ideograph", "あい時々", 3, "あい|時々"},
        {"with no allowed break one forbidden character hangs", "」」」」", 2, "」」」|」"},
        {"an explicit newline always breaks", "あ\nいう", 5, "あ|いう"},
        {"an empty line between two newlines", "あ\n\nい", 5, "あ||い"},
        {"ideographic space at a line start is kept", "あいう　え", 3, "あいう|　え"},
    };
    // The character rules alone; phrases come below.
    TextStyle style;
    style.PhraseBreaks = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TextLayout layout = Layout(c.Text, em * static_cast<float>(c.WidthInCharacters), style);
        EXPECT_EQ(Join(LineTexts(c.Text, layout)), c.Lines);
        float widest = 0;
        for (const TextLine& line : layout.Lines) {
            widest = std::max(widest, line.Width);
        }
        bool hangs = std::string_view(c.Name).find("hangs") != std::string_view::npos;
        EXPECT_LE(widest, em * static_cast<float>(c.WidthInCharacters + (hangs ? 1 : 0)));
    }
}

TEST_F(TextLayoutTest, JapaneseBreaksBetweenPhrasesAndNeverInsideAName)
{
    struct Case {
        const char* Name;
        const char* Text;
        int WidthInCharacters;
        const char* Lines;
        bool Phrases = true;
        std::vector<std::u32string> Words = {};
    };
    const Case cases[] = {
        // Phrases: 祖母の|家は、|記憶の|中より|ずっと|小さかった。
        {"by character", "祖母の家は、記憶の中よりずっと小さかった。", 10, "祖母の家は、記憶の中|よりずっと小さかった。", false},
        {"by phrase", "祖母の家は、記憶の中よりずっと小さかった。", 10, "祖母の家は、記憶の|中よりずっと|小さかった。"},
        // A phrase boundary that leaves the line under 60 % full is passed
        // over: 千景さんが|霧谷の|屋敷へ|向かったのは、...
        {"a phrase longer than the line breaks inside",
         "向かったのは、夜が明ける前だった。", 4, "向かった|のは、|夜が|明ける|前だった。"},
        {"a name is never broken", "あいう霧谷千景", 5, "あいう|霧谷千景", false, {U"霧谷千景"}},
        {"a name breaks only when it is wider than the box", "霧谷千景です", 2, "霧谷|千景|です", false, {U"霧谷千景"}},
        {"a phrase begins after an ideographic space", "包み紙に「澪ちゃんへ　かえすもの」。", 13,
         "包み紙に「澪ちゃんへ　|かえすもの」。"},
        {"a name within phrases", "ねえ、屋台の主人が呼んでる", 7, "ねえ、|屋台の主人が|呼んでる", true, {U"屋台の主人"}},
        {"the widow ね。 no longer happens", "言ったでしょう、だめだってね。", 14, "言ったでしょう、だめだってね。"},
        {"without hanging it would", "言ったでしょう、だめだってね」", 14, "言ったでしょう、|だめだってね」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TextStyle style;
        style.PhraseBreaks = c.Phrases;
        if (!c.Words.empty()) {
            style.UnbreakableWords = std::make_shared<const std::vector<std::u32string>>(c.Words);
        }
        TextLayout layout = Layout(c.Text, em * static_cast<float>(c.WidthInCharacters), style);
        EXPECT_EQ(Join(LineTexts(c.Text, layout)), c.Lines);
    }
}

TEST_F(TextLayoutTest, HungPunctuationStaysOutOfTheLinesWidthAndKeepsTheOtherGlyphsInPlace)
{
    TextStyle centred;
    centred.PhraseBreaks = false;
    centred.Horizontal = HorizontalAlignment::Center;
    const float three = WidthOf("あいう");
    TextLayout hung = Layout("あいう。", three, centred);
    ASSERT_EQ(hung.LineCount(), 1u);
    // Centred as though the 。 were not there, and the 。 in the margin.
    const TextLine& line = hung.Lines[0];
    EXPECT_FLOAT_EQ(line.Width, hung.Glyphs[3].X - hung.Glyphs[0].X);
    EXPECT_LE(line.Width, three);
    EXPECT_FLOAT_EQ(line.X, (three - line.Width) / 2);
    EXPECT_GT(hung.Glyphs[3].X + hung.Glyphs[3].Advance, three);
    // A line whose breaks do not change lays its glyphs out exactly as before.
    TextLayout wide = Layout("あいう。", three * 2, centred);
    TextStyle left = centred;
    left.Horizontal = HorizontalAlignment::Left;
    TextLayout a = Layout("あいう。", three, left);
    TextLayout b = Layout("あいう。", three * 2, left);
    ASSERT_EQ(a.Glyphs.size(), b.Glyphs.size());
    for (std::size_t i = 0; i < a.Glyphs.size(); ++i) {
        EXPECT_EQ(a.Glyphs[i].X, b.Glyphs[i].X);
        EXPECT_EQ(a.Glyphs[i].Baseline, b.Glyphs[i].Baseline);
    }
    EXPECT_FLOAT_EQ(wide.Lines[0].Width, WidthOf("あいう。"));
}

TEST_F(TextLayoutTest, LatinWrapsBetweenWordsAndSpacesHang)
{
    struct Case {
        const char* Text;
        // The box is exactly as wide as this text.
        const char* BoxText;
        const char* Lines;
    };
    // A narrower box such as "one tw" sends the whole word down. "aaaaaaaaaa" has no allowed break
    // and is cut wherever the box is full, "あいうHello" breaks before the Latin word although part
    // of it would fit, and the 。 after "Hello" hangs.
    const Case cases[] = {
        {"one two three", "one two", "one two|three"},
        {"one two three", "one two ", "one two|three"},
        {"one two     three", "one two", "one two|three"},
        {"one two three", "one tw", "one|two|three"},
        {"aaaaaaaaaa", "aaaa", "aaaa|aaaa|aa"},
        {"日本語 English text", "日本語 English", "日本語 English|text"},
        {"あいうHello", "あいうHel", "あいう|Hello"},
        {"Hello。Hi", "Hello", "Hello。|Hi"},
        {"(note) here", "(note", "(note)|here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Measured with the same font and size as the text under test, so the box edge falls
        // exactly at the end of a word or letter.
        float box = WidthOf(c.BoxText);
        TextLayout layout = Layout(c.Text, box);
        EXPECT_EQ(Join(LineTexts(c.Text, layout)), c.Lines) << "box " << box;
    }
}

TEST_F(TextLayoutTest, LinesStackByTheirTallestCharacterAndTheLineSpacing)
{
    // Has to match the size the fixture sets, since the expected tops are multiples of this font's
    // line skip.
    TTF_Font* regular = _fonts.Get(48, FontWeight::Regular);
    TTF_Font* large = _fonts.Get(96, FontWeight::Regular);
    // Both fonts are dereferenced next, so a failed load must stop the test here.
    ASSERT_TRUE(regular && large);
    const float skip = static_cast<float>(TTF_FontLineSkip(regular));
    const float largeSkip = static_cast<float>(TTF_FontLineSkip(large));

    struct Case {
        const char* Markup;
        float Spacing;
        std::vector<float> Tops;
        float Height;
    };
    // At spacing 1.5 the tops are 0, 1.5 and 3 skips, and the last line adds one plain skip,
    // giving 4. In the third case one 96-pixel character makes the whole middle line taller, which
    // moves the line after it. A final newline opens an empty second line that still has height.
    const Case cases[] = {
        {"あ\nい\nう", 1, {0, skip, 2 * skip}, 3 * skip},
        {"あ\nい\nう", 1.5f, {0, 1.5f * skip, 3 * skip}, 4 * skip},
        {"あ\n<size=96>大</size>小\nう", 1, {0, skip, skip + largeSkip}, 2 * skip + largeSkip},
        {"あ\n", 1, {0, skip}, 2 * skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Markup);
        TextStyle style;
        style.LineSpacing = c.Spacing;
        TextLayout layout = Layout(c.Markup, 0, style);
        ASSERT_EQ(layout.LineCount(), c.Tops.size());
        for (std::size_t i = 0; i < c.Tops.size(); ++i) {
            EXPECT_FLOAT_EQ(layout.Lines[i].Top, c.Tops[i]) << "line " << i;
        }
        EXPECT_FLOAT_EQ(layout.Size.Y, c.Height);
    }
    // Characters of different sizes on one line share its baseline.
    TextLayout mixed = Layout("<size=96>大</size>小");
    EXPECT_FLOAT_EQ(mixed.Glyphs[0].Baseline, mixed.Glyphs[1].Baseline);
    // The first line starts at 0, so its baseline equals the largest ascent on it.
    EXPECT_FLOAT_EQ(mixed.Glyphs[0].Baseline, static_cast<float>(TTF_FontAscent(large)));
}

TEST_F(TextLayoutTest, AlignsEachLineInsideTheBox)
{
    const float boxWidth = 480;
    const float boxHeight = 400;
    // Two lines two and three em wide; trailing spaces do not count.
    const char* text = "あい  \nあいう";
    struct Case {
        HorizontalAlignment Horizontal;
        VerticalAlignment Vertical;
        float FirstX;
        float SecondX;
        float TopFactor;
    };
    // The lines are 96 and 144 pixels wide in a box of 480: centred they start at 192 and 168,
    // right-aligned at 384 and 336.
    const Case cases[] = {
        {HorizontalAlignment::Left, VerticalAlignment::Top, 0, 0, 0},
        {HorizontalAlignment::Center, VerticalAlignment::Middle, (boxWidth - 2 * em) / 2, (boxWidth - 3 * em) / 2, 0.5f},
        {HorizontalAlignment::Right, VerticalAlignment::Bottom, boxWidth - 2 * em, boxWidth - 3 * em, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Horizontal));
        TextStyle style;
        style.Horizontal = c.Horizontal;
        style.Vertical = c.Vertical;
        TextLayout layout = Layout(text, boxWidth, style, boxHeight);
        ASSERT_EQ(layout.LineCount(), 2u);
        EXPECT_FLOAT_EQ(layout.Lines[0].X, c.FirstX);
        EXPECT_FLOAT_EQ(layout.Lines[1].X, c.SecondX);
        EXPECT_FLOAT_EQ(layout.Glyphs[0].X, c.FirstX);
        // The two spaces and the newline yield no glyph, so glyph 2 opens the second line although
        // its visible index is 5.
        EXPECT_FLOAT_EQ(layout.Glyphs[2].X, c.SecondX);
        // The spare height depends on the font's line skip, so it is taken from the result and
        // only the factor is fixed.
        EXPECT_FLOAT_EQ(layout.Lines[0].Top, (boxHeight - layout.Size.Y) * c.TopFactor);
        // The size reports the wider line, not the 480-pixel box.
        EXPECT_FLOAT_EQ(layout.Size.X, 3 * em);
    }
}

// Empty text differs from a lone newline: it gets no line at all, so its height is zero.
TEST_F(TextLayoutTest, EmptyTextHasNoLines)
{
    TextLayout layout = Layout("");
    EXPECT_EQ(layout.LineCount(), 0u);
    EXPECT_TRUE(layout.Glyphs.empty());
    EXPECT_EQ(layout.Size, (Vector2{0, 0}));
}

TEST_F(TextLayoutTest, PairsKernAsTheFontSaysAndOnlyWithinOneStyle)
{
    // The font kerns "AV" and "To" closer in its pair table.
    for (const char* pair : {"AV", "To"}) {
        SCOPED_TRACE(pair);
        std::string first(1, pair[0]);
        // With one letter there is nothing to kern against, so this is where the second letter
        // would start without kerning.
        float alone = Layout(first).Lines[0].Width;
        TextLayout kerned = Layout(pair);
        EXPECT_LT(kerned.Glyphs[1].X, alone) << "the second letter moves closer";
        EXPECT_LT(_fonts.Kerning(48, FontWeight::Regular, pair[0], pair[1]), 0);
        // A change of style between the two is no pair.
        TextLayout split = Layout(first + "<b>" + pair[1] + "</b>");
        EXPECT_FLOAT_EQ(split.Glyphs[1].X, alone);
    }
    // A pair without kerning must report zero, not an error value.
    EXPECT_FLOAT_EQ(_fonts.Kerning(48, FontWeight::Regular, U'あ', U'い'), 0);
}

TEST_F(TextLayoutTest, AdvancesAreMeasuredAtTheSizeTheGlyphsAreDrawn)
{
    // At a draw scale of 0.37 a 48-pixel "i" is drawn 18 pixels large: the
    // pen moves by that font's whole-pixel advance on screen, not by the
    // 48-pixel advance scaled down.
    const float scale = 0.37f;
    TTF_Font* drawn = _fonts.Get(18, FontWeight::Regular);
    int advance = 0;
    ASSERT_EQ(TTF_GlyphMetrics32(drawn, U'i', nullptr, nullptr, nullptr, nullptr, &advance), 0);
    // Calls the function directly because the helper has no scale parameter; the default style
    // supplies the 48 pixels, and 48 * 0.37 = 17.76 rounds to 18.
    TextLayout layout = LayoutRichText("iiiiiiiiiiiiiiiiiiii", {}, 0, 0, _fonts, scale);
    ASSERT_EQ(layout.Glyphs.size(), 20u);
    for (std::size_t i = 0; i < layout.Glyphs.size(); ++i) {
        // Multiplying by the scale gives screen pixels, where glyph i must stand at i whole
        // advances. A small error in each advance would add up over twenty glyphs, while the
        // tolerance absorbs only float rounding.
        EXPECT_NEAR(layout.Glyphs[i].X * scale, static_cast<float>(advance * static_cast<int>(i)), 1e-3) << i;
    }
}

}  // namespace
}  // namespace engine
