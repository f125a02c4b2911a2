#pragma once
// Rich-text layout: markup in, positioned glyphs out.
//
// LayoutRichText runs once when a label's text, style or box changes; the
// result is plain data that drawing walks every frame without allocating.
// Coordinates are canvas pixels (the 1080 x 1920 reference canvas) relative
// to the top-left corner of the box; drawing scales them to the window.
//
// The markup is the one engine/text/RichTextMarkup.h parses: <size=N>,
// <color=#RRGGBB[AA]>, <b>, <i>; tags are never glyphs. Every visible
// character keeps the index the typing tween counts with (a newline counts,
// it takes part in typing), so "show the first N characters" and "colour
// character N" mean the same thing here as in the core.
//
// Lines break at the box width: Latin text between words, Japanese between
// phrases (PhraseBoundaries.h) when the line so ends at least half full and
// between any two characters otherwise, all under the Japanese
// line-breaking rules of LineBreaking.h, and never inside one of the
// style's unbreakable words (names). A 、 or 。 that overflows hangs in the
// margin (ぶら下げ) instead of taking the character before it down, and
// does not count towards the line's width. When no allowed break fits (one
// word wider than the box) the line breaks at the character that overflows,
// except that one character that may not start a line hangs past the box
// instead ("Hello」" in a box as wide as "Hello"). '\n' always breaks.
// Advances come from the font's own metrics, one glyph at a time, measured
// at the size the glyph will be drawn (its size times `drawScale`, the
// canvas-to-screen scale) and given back in canvas pixels, so glyphs
// rasterised at screen size land exactly where their own advances put
// them; between two characters of one style the font's kerning applies. Spaces, tabs and newlines take part in layout but
// produce no glyph; spaces at the end of a line hang outside the box and do
// not count towards its width or alignment. Text taller than the box is laid
// out whole and aligned as if it fitted; clipping is the caller's business.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/text/FontLibrary.h"

namespace engine {

enum class HorizontalAlignment : std::uint8_t { Left, Center, Right };
enum class VerticalAlignment : std::uint8_t { Top, Middle, Bottom };

struct TextStyle {
    // Canvas pixels; <size=N> overrides it.
    float DefaultSize = 48;
    Color DefaultColor = Color::White();
    HorizontalAlignment Horizontal = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    // Distance from one baseline to the next, as a multiple of the font's
    // line height.
    float LineSpacing = 1;
    // Japanese breaks between phrases when the line has room to choose.
    bool PhraseBreaks = true;
    // Words never broken across lines (the names of a story), unless one is
    // wider than the box; shared, since every label of a screen may take them.
    std::shared_ptr<const std::vector<std::u32string>> UnbreakableWords;
};

struct PositionedGlyph {
    char32_t CodePoint = 0;
    std::uint32_t VisibleIndex = 0;
    // Pen position at the start of the glyph's advance.
    float X = 0;
    float Baseline = 0;
    float Advance = 0;
    int PixelSize = 0;
    Color TextColor;
    FontWeight Weight = FontWeight::Regular;
    FontSlant Slant = FontSlant::Upright;
    std::uint32_t Line = 0;
};

struct TextLine {
    float X = 0;
    float Top = 0;
    float Baseline = 0;
    float Width = 0;
    float Height = 0;
    // The glyphs of this line: Glyphs[FirstGlyph, FirstGlyph + GlyphCount).
    std::size_t FirstGlyph = 0;
    std::size_t GlyphCount = 0;
};

struct TextLayout {
    // In visible-index order.
    std::vector<PositionedGlyph> Glyphs;
    std::vector<TextLine> Lines;
    // The bounding size of the laid-out lines (not of the box).
    Vector2 Size;
    std::size_t VisibleCount = 0;

    std::size_t LineCount() const { return Lines.size(); }
};

// A box width of zero or less means no wrapping; lines then align against
// the widest of them.
TextLayout LayoutRichText(std::string_view markup, const TextStyle& style, float boxWidth, float boxHeight,
                          FontLibrary& fonts, float drawScale = 1);

}  // namespace engine
