#include "engine/text/GlyphCache.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/text/TextTesting.h"

namespace engine {
namespace {

using testing::PixelBounds;
using testing::SoftwareCanvas;

// The largest std::size_t, so every visible index lies below it and nothing is held back.
constexpr std::size_t all = static_cast<std::size_t>(-1);

class TextDrawingTest : public ::testing::Test {
protected:
    // The order of these three members matters: members are destroyed in reverse, so the cache
    // goes before the canvas whose renderer it uses and before the fonts it refers to.
    FontLibrary _fonts{SystemFontFiles()};
    SoftwareCanvas _canvas{480, 320};
    GlyphCache _cache{_canvas.Renderer(), _fonts};

    TextLayout Layout(std::string_view markup, TextStyle style = {})
    {
        return LayoutRichText(markup, style, 0, 0, _fonts);
    }
    std::vector<std::uint32_t> Draw(const TextLayout& layout, std::size_t visibleCount = all,
                                    std::span<const Color> colors = {}, float alpha = 1, Vector2 origin = {10, 10},
                                    float scale = 1)
    {
        // Clearing first means the returned pixels hold this layout alone; the cache is not
        // cleared, so a repeated draw reuses its glyphs.
        _canvas.Clear();
        DrawTextLayout(_canvas.Renderer(), _cache, layout, origin, scale, visibleCount, colors, alpha);
        return _canvas.Pixels();
    }
    // The advance box of a glyph on screen, a line high.
    PixelBounds Cell(const PositionedGlyph& glyph, Vector2 origin = {10, 10})
    {
        // The font is fetched at the layout's own pixel size, so the box fits only text drawn at
        // scale 1.
        TTF_Font* font = _fonts.Get(glyph.PixelSize, glyph.Weight, glyph.Slant);
        int left = static_cast<int>(origin.X + glyph.X);
        int top = static_cast<int>(origin.Y + glyph.Baseline) - TTF_FontAscent(font);
        return {left, top, left + static_cast<int>(glyph.Advance), top + TTF_FontHeight(font)};
    }
};

TEST_F(TextDrawingTest, TagsAreNeverDrawn)
{
    // In each case the tags either ask for what plain text already has or enclose no characters,
    // so any difference in the pixels must come from the tags themselves being drawn.
    struct Case {
        const char* Markup;
        // Draws the same pixels when tags are not drawn.
        const char* Plain;
    };
    const Case cases[] = {
        {"<size=48>あ</size>い", "あい"},
        {"<color=#FFFFFFFF>あい</color>", "あい"},
        {"<i></i>あ<b></b>い", "あい"},
        {"<b></b><color=#FF0000></color><size=90></size>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Markup);
        std::vector<std::uint32_t> marked = Draw(Layout(c.Markup));
        EXPECT_EQ(marked, Draw(Layout(c.Plain)));
    }
    // Unknown tags are text, so they do show.
    EXPECT_FALSE(_canvas.Ink(Draw(Layout("<unknown>"))).IsEmpty());
    // Spaces, tabs and newlines take part in the layout but must leave no ink.
    EXPECT_TRUE(_canvas.Ink(Draw(Layout(" \n\t"))).IsEmpty());
}

TEST_F(TextDrawingTest, InkSitsOnTheBaselineAtEveryScale)
{
    // Letters with a negative left bearing, a descender and a tall accent.
    const char* text = "jgÅ「あ。";
    struct Case {
        float Scale;
        Vector2 Origin;
    };
    const Case cases[] = {{1, {10, 10}}, {0.5f, {37, 21}}, {0.75f, {3, 50}}, {1.5f, {8, 4}}};
    TextLayout layout = Layout(text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Scale);
        std::vector<std::uint32_t> pixels = Draw(layout, all, {}, 1, c.Origin, c.Scale);
        // The text has no markup, so the first glyph's size holds for all of them and one font
        // supplies every metric.
        int pixelSize = ScreenPixelSize(layout.Glyphs[0].PixelSize, c.Scale);
        TTF_Font* font = _fonts.Get(pixelSize, FontWeight::Regular);
        // The box starts inside out, so the first glyph's edges replace all four values and the
        // later ones only widen it.
        PixelBounds expected{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
        for (const PositionedGlyph& glyph : layout.Glyphs) {
            int minX = 0, maxX = 0, minY = 0, maxY = 0;
            TTF_GlyphMetrics32(font, glyph.CodePoint, &minX, &maxX, &minY, &maxY, nullptr);
            // The pen is rounded to a whole pixel after scaling: with origin 8 and scale 1.5, a
            // glyph at X 48 has its pen at 80.
            int penX = static_cast<int>(std::lround(c.Origin.X + glyph.X * c.Scale));
            int baseline = static_cast<int>(std::lround(c.Origin.Y + glyph.Baseline * c.Scale));
            expected.Left = std::min(expected.Left, penX + minX);
            expected.Right = std::max(expected.Right, penX + maxX);
            // Font metrics count upwards from the baseline while the screen counts downwards,
            // hence the subtraction. With a baseline at 50, maxY 30 and minY -8, the ink runs from
            // 20 to 58.
            expected.Top = std::min(expected.Top, baseline - maxY);
            expected.Bottom = std::max(expected.Bottom, baseline - minY);
        }
        PixelBounds ink = _canvas.Ink(pixels);
        // Anti-aliasing may leave the outermost pixel row blank or add one.
        EXPECT_NEAR(ink.Left, expected.Left, 1);
        EXPECT_NEAR(ink.Right, expected.Right, 1);
        EXPECT_NEAR(ink.Top, expected.Top, 1);
        EXPECT_NEAR(ink.Bottom, expected.Bottom, 1);
    }
}

TEST_F(TextDrawingTest, OnlyGlyphsBelowTheVisibleCountAreDrawn)
{
    // Visible indices: あ 0, newline 1, い 2, う 3 (the tag is not counted).
    TextLayout layout = Layout("あ\n<color=#FF0000>い</color>う");
    // The newline has a visible index but no positioned glyph. Stopping here on a wrong count also
    // keeps the lookups in Drawn below within their three entries.
    ASSERT_EQ(layout.Glyphs.size(), 3u);
    struct Case {
        std::size_t VisibleCount;
        std::vector<bool> Drawn;
    };
    // Counts 1 and 2 give the same picture, because index 1 is the newline; い at index 2 first
    // shows at count 3.
    const Case cases[] = {
        {0, {false, false, false}}, {1, {true, false, false}}, {2, {true, false, false}},
        {3, {true, true, false}},   {4, {true, true, true}},   {all, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.VisibleCount);
        std::vector<std::uint32_t> pixels = Draw(layout, c.VisibleCount);
        for (std::size_t i = 0; i < layout.Glyphs.size(); ++i) {
            EXPECT_EQ(!_canvas.Ink(pixels, Cell(layout.Glyphs[i])).IsEmpty(), c.Drawn[i]) << "glyph " << i;
        }
    }
}

TEST_F(TextDrawingTest, PerCharacterColoursOverrideTheMarkupAndAlphaScalesAll)
{
    TextLayout layout = Layout("あ<color=#00FF00>いう</color>え");
    // Two colours for four characters: い at index 1 turns from its markup green to red, while う at
    // index 2 lies past the end and stays green.
    const std::vector<Color> colors = {Color::White(), {1, 0, 0, 1}};
    struct Case {
        float Alpha;
        std::vector<SDL_Color> Expected;
    };
    // The expected values are the text colour blended over black, so alpha 0.5 turns 255 into
    // 127.5, rounded to 128.
    const Case cases[] = {
        {1, {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}}},
        {0.5f, {{128, 128, 128, 255}, {128, 0, 0, 255}, {0, 128, 0, 255}, {128, 128, 128, 255}}},
        {0, {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alpha);
        std::vector<std::uint32_t> pixels = Draw(layout, all, colors, c.Alpha);
        for (std::size_t i = 0; i < layout.Glyphs.size(); ++i) {
            // Glyph edges are only partly covered and therefore darker; the brightest pixel of the
            // cell is one with full coverage, which shows the colour itself.
            SDL_Color brightest = _canvas.Brightest(pixels, Cell(layout.Glyphs[i]));
            EXPECT_NEAR(brightest.r, c.Expected[i].r, 2) << "glyph " << i;
            EXPECT_NEAR(brightest.g, c.Expected[i].g, 2) << "glyph " << i;
            EXPECT_NEAR(brightest.b, c.Expected[i].b, 2) << "glyph " << i;
        }
    }
}

TEST_F(TextDrawingTest, BoldIsHeavierThanRegular)
{
    auto inkPixels = [&](const char* markup) {
        std::vector<std::uint32_t> pixels = Draw(Layout(markup));
        long sum = 0;
        for (std::uint32_t pixel : pixels) {
            // The text is white, so the low byte alone tells how much ink a pixel holds.
            sum += pixel & 0xFF;
        }
        return sum;
    };
    // Bold must carry over a tenth more ink, not just differ by a few edge pixels: for a regular
    // sum of 1000 it has to exceed 1100.
    EXPECT_GT(inkPixels("<b>漢字</b>"), inkPixels("漢字") * 11 / 10);
}

TEST_F(TextDrawingTest, GlyphsAreRasterisedOnceAndAFullCacheRefills)
{
    // Six characters but three distinct ones, so the count must be 3 after the first draw and must
    // not grow on the second.
    TextLayout layout = Layout("あいうあいう");
    std::vector<std::uint32_t> first = Draw(layout);
    EXPECT_EQ(_cache.Count(), 3u);
    EXPECT_EQ(Draw(layout), first);
    EXPECT_EQ(_cache.Count(), 3u);

    // A cache too small for one line still draws every glyph.
    GlyphCache tiny(_canvas.Renderer(), _fonts, 2);
    _canvas.Clear();
    DrawTextLayout(_canvas.Renderer(), tiny, layout, {10, 10}, 1, all);
    EXPECT_EQ(_canvas.Pixels(), first);
    // Three distinct glyphs cannot fit in two places, so room had to be made in the middle of the
    // text, and the picture above still matched.
    EXPECT_LE(tiny.Count(), 2u);
}

TEST_F(TextDrawingTest, AFullAtlasFreesOnlyItsLeastRecentlyUsedPage)
{
    // Pages of 128 pixels hold a few 48-pixel glyphs each.
    GlyphCache small(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 128);
    auto draw = [&](const char* text) {
        _canvas.Clear();
        DrawTextLayout(_canvas.Renderer(), small, Layout(text), {10, 10}, 1, all);
        return _canvas.Pixels();
    };
    std::vector<std::uint32_t> kept = draw("あいうえ");
    std::vector<std::uint32_t> dropped = draw("かきくけ");
    // Fill the pages, the first line drawn on every frame, until one goes.
    for (const char* text : {"さしすせ", "たちつて", "なにぬね", "はひふへ", "まみむめ", "やゆよら", "りるれろ",
                             "わをんが", "ぎぐげご", "ざじずぜ", "だぢづで", "ばびぶべ", "ぱぴぷぺ", "アイウエ",
                             "カキクケ", "サシスセ"}) {
        // The check comes before drawing, so the round that causes an eviction still redraws the
        // first line before the loop ends.
        if (small.EvictedPages() > 0) {
            break;
        }
        draw(text);
        // Looking the first line's glyphs up again keeps their pages recent, so the page chosen
        // for eviction should be another one.
        draw("あいうえ");
    }
    ASSERT_GT(small.EvictedPages(), 0u);
    EXPECT_EQ(small.PageCount(), GlyphCache::MaxPages);
    std::size_t count = small.Count();
    EXPECT_GT(count, 12u) << "the cache did not empty itself";
    EXPECT_EQ(draw("あいうえ"), kept);
    // An unchanged count shows that redrawing the first line had to rasterise nothing.
    EXPECT_EQ(small.Count(), count) << "the glyphs in use survived";
    EXPECT_EQ(draw("かきくけ"), dropped) << "a freed glyph is made again, the same";
}

TEST_F(TextDrawingTest, AFewLargerGlyphsAmongTheTextGetShelvesOfTheirOwn)
{
    // A text's kana at two sizes, and every seventh glyph one of a title's
    // larger ones (as a chapter card or a name shows between lines): they
    // fill one page of 256 pixels, where shelves as tall as the largest
    // glyph in them would take two.
    GlyphCache cache(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 256);
    const std::u32string text = U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん";
    const std::u32string title = U"第一章朧灯綺譚夜明";
    std::size_t large = 0;
    for (int size : {16, 17}) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            cache.Find(text[i], size, FontWeight::Regular, FontSlant::Upright);
            if (i % 7 == 0 && large < title.size() * 2) {
                cache.Find(title[large % title.size()], 40 + static_cast<int>(large / title.size()), FontWeight::Regular,
                           FontSlant::Upright);
                ++large;
            }
        }
    }
    EXPECT_EQ(cache.PageCount(), 1u);
    EXPECT_EQ(cache.EvictedPages(), 0u);
}

TEST_F(TextDrawingTest, PagesBesideTheFirstAreHalfAsTallAndDrawTheSame)
{
    // Pages of 128 pixels: the line fills more than one.
    TextLayout line = Layout("あいうえおかきくけこ");
    std::vector<std::uint32_t> expected = Draw(line);
    GlyphCache small(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 128);
    _canvas.Clear();
    DrawTextLayout(_canvas.Renderer(), small, line, {10, 10}, 1, all);
    EXPECT_EQ(_canvas.Pixels(), expected);
    ASSERT_GT(small.PageCount(), 1u);
    constexpr std::size_t square = 128 * 128 * 4;
    EXPECT_EQ(small.Bytes(), square + (small.PageCount() - 1) * square / 2);

    // A glyph taller than half a page gets a whole one beside the others.
    GlyphCache tall(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 128);
    tall.Find(U'あ', 20, FontWeight::Regular, FontSlant::Upright);
    ASSERT_EQ(tall.Bytes(), square);
    const CachedGlyph& large = tall.Find(U'朧', 120, FontWeight::Regular, FontSlant::Upright);
    ASSERT_GT(large.Height, 64);
    ASSERT_EQ(large.Page, 1u) << large.Height << " high beside the first page's shelf";
    EXPECT_NE(large.Texture, nullptr);
    EXPECT_EQ(tall.Bytes(), 2 * square);
}

TEST_F(TextDrawingTest, PagesOfDifferentSizesDrawTheSameText)
{
    // A window that changes scale makes its later pages at another size;
    // glyphs in the earlier pages still draw from where they are.
    TextLayout before = Layout("あいうえ");
    TextLayout after = Layout("かきくけ");
    // The reference pictures come from the fixture's cache, whose default page size is never
    // changed.
    std::vector<std::uint32_t> expectedBefore = Draw(before);
    std::vector<std::uint32_t> expectedAfter = Draw(after);
    GlyphCache changing(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 128);
    auto draw = [&](const TextLayout& layout) {
        _canvas.Clear();
        DrawTextLayout(_canvas.Renderer(), changing, layout, {10, 10}, 1, all);
        return _canvas.Pixels();
    };
    EXPECT_EQ(draw(before), expectedBefore);
    std::size_t smallPages = changing.PageCount();
    changing.SetPageSize(1024);
    EXPECT_EQ(draw(after), expectedAfter);
    EXPECT_GT(changing.PageCount(), smallPages) << "the small pages were full";
    // Going back to the first text checks that glyphs in a small page are still located by that
    // page's size, not by the new setting.
    EXPECT_EQ(draw(before), expectedBefore);

    EXPECT_EQ(GlyphCache::PageSizeFor(1), GlyphCache::DefaultPageSize);
    EXPECT_EQ(GlyphCache::PageSizeFor(0.5f), GlyphCache::DefaultPageSize / 2);
    // 1024 * 0.6 is 614.4, which goes up to the next power of two, 1024; at 0.01 the result would
    // be about 10, so the minimum of 256 applies.
    EXPECT_EQ(GlyphCache::PageSizeFor(0.6f), GlyphCache::DefaultPageSize) << "never smaller than the glyphs need";
    EXPECT_EQ(GlyphCache::PageSizeFor(0.01f), 256);
}

TEST_F(TextDrawingTest, PagesIdleSinceAMomentAreFreedAndTheirGlyphsComeBackTheSame)
{
    // Pages of 128 pixels: the first line fills more than one.
    GlyphCache small(_canvas.Renderer(), _fonts, GlyphCache::DefaultCapacity, 128);
    auto draw = [&](const char* text) {
        _canvas.Clear();
        DrawTextLayout(_canvas.Renderer(), small, Layout(text), {10, 10}, 1, all);
        return _canvas.Pixels();
    };
    std::vector<std::uint32_t> old = draw("あいうえおかき");
    std::size_t pages = small.PageCount();
    ASSERT_GT(pages, 1u);
    // The mark has to be read between the two draws: lookups before it leave a page idle, the one
    // after it does not.
    std::uint64_t mark = small.Clock();
    std::vector<std::uint32_t> recent = draw("さ");
    // The pages the new glyph did not go into are idle since the mark.
    std::size_t freed = small.ReleasePagesIdleSince(mark);
    // The new glyph sits in one page at most. With two old pages, one is freed if it went into the
    // other, and both if it needed a third.
    EXPECT_GE(freed, pages - 1);
    EXPECT_EQ(small.ReleasePagesIdleSince(mark), 0u) << "the rest was used since";
    EXPECT_EQ(draw("さ"), recent);
    EXPECT_EQ(draw("あいうえおかき"), old) << "made again, the same";
}

}  // namespace
}  // namespace engine
