/*
 * Lays out text in stages: parser callbacks keep a style stack and append one measured Character
 * per visible character, BreakLines cuts that array into index ranges, and LayoutRichText measures
 * the lines and then places their glyphs. A position in the character array is also the visible
 * index, so no stage may drop or reorder characters, even those that draw nothing. Measuring and
 * placing are separate loops because alignment needs the widest line and the total height first.
 */
#include "engine/text/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/text/RichTextMarkup.h"
#include "engine/text/LineBreaking.h"

namespace engine {
namespace {

// A visible character with its style and measurements, before lines exist.
struct Character {
    char32_t CodePoint;
    std::uint32_t VisibleIndex;
    int PixelSize;
    Color TextColor;
    FontWeight Weight;
    FontSlant Slant;
    // Canvas pixels; grows or shrinks by the kerning once the next character is known.
    float Advance;
    // Taken from the font at PixelSize, not at the drawn size, so the draw scale never changes
    // line heights.
    float Ascent;
    float LineHeight;
};

// Half-open range of character indices. Ranges follow each other without gaps, a newline belongs
// to the line it ends, and only the last range can be empty.
struct LineRange {
    std::size_t Begin;
    std::size_t End;
};

// Slack in canvas pixels, so that rounding in the summed advances does not wrap text whose box was
// measured to fit it exactly.
constexpr float widthTolerance = 0.01f;

// Decides which characters become glyphs and may kern. The rejected ones, such as spaces, controls
// and zero-width characters, still keep their place in the index count.
bool IsDrawn(char32_t codePoint)
{
    return codePoint >= 0x20 && codePoint != 0x7F && !IsBreakingSpace(codePoint) && codePoint != 0x200B &&
           codePoint != 0xFEFF;
}

// Rounds to the nearest whole pixel and never below 1: 17.76 gives 18, 0.3 gives 1.
int PixelSizeOf(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

// The markup's nesting: each closing tag undoes its own kind's latest
// opening; a stray closing tag does nothing.
class StyleState {
public:
    explicit StyleState(const TextStyle& style) : _defaultSize(style.DefaultSize), _defaultColor(style.DefaultColor) {}

    // Each kind has its own stack or depth, so tags may overlap: closing a colour leaves a size
    // opened after it in force.
    void Apply(const MarkupTag& tag)
    {
        switch (tag.Kind) {
        case MarkupTagKind::SizeOpen: _sizes.push_back(tag.Size); break;
        case MarkupTagKind::SizeClose: if (!_sizes.empty()) _sizes.pop_back(); break;
        case MarkupTagKind::ColorOpen: _colors.push_back(Color::FromRgba(tag.Rgba)); break;
        case MarkupTagKind::ColorClose: if (!_colors.empty()) _colors.pop_back(); break;
        case MarkupTagKind::BoldOpen: ++_boldDepth; break;
        // Without the guard a stray closing tag would take the depth to -1, and the next <b> would
        // only bring it back to 0 and stay regular.
        case MarkupTagKind::BoldClose: if (_boldDepth > 0) --_boldDepth; break;
        case MarkupTagKind::ItalicOpen: ++_italicDepth; break;
        case MarkupTagKind::ItalicClose: if (_italicDepth > 0) --_italicDepth; break;
        }
    }

    int PixelSize() const { return PixelSizeOf(_sizes.empty() ? _defaultSize : _sizes.back()); }
    Color TextColor() const { return _colors.empty() ? _defaultColor : _colors.back(); }
    FontWeight Weight() const { return _boldDepth > 0 ? FontWeight::Bold : FontWeight::Regular; }
    FontSlant Slant() const { return _italicDepth > 0 ? FontSlant::Italic : FontSlant::Upright; }

private:
    float _defaultSize;
    Color _defaultColor;
    std::vector<float> _sizes;
    std::vector<Color> _colors;
    int _boldDepth = 0;
    int _italicDepth = 0;
};

struct FontMetrics {
    float Ascent = 0;
    float LineHeight = 0;
};

// A null font yields zeros, so its characters add no height and layout carries on.
FontMetrics MetricsOf(TTF_Font* font)
{
    if (!font) {
        return {};
    }
    return {static_cast<float>(TTF_FontAscent(font)), static_cast<float>(TTF_FontLineSkip(font))};
}

// The result is in pixels of the given font; the caller divides by the draw scale. Newlines, other
// controls and zero-width characters return before the glyph lookup, so they are not reported as
// missing.
float AdvanceOf(TTF_Font* font, char32_t codePoint, FontLibrary& fonts)
{
    if (!font || codePoint == U'\n' || (codePoint < 0x20 && codePoint != U'\t') || codePoint == 0x200B ||
        codePoint == 0xFEFF) {
        return 0;
    }
    // A tab is as wide as one space; there are no tab stops.
    char32_t measured = codePoint == U'\t' ? U' ' : codePoint;
    if (!TTF_GlyphIsProvided32(font, measured)) {
        fonts.ReportMissingGlyph(measured);
    }
    int advance = 0;
    if (TTF_GlyphMetrics32(font, measured, nullptr, nullptr, nullptr, nullptr, &advance) != 0) {
        return 0;
    }
    return static_cast<float>(advance);
}

// Greedy breaking in one walk. For "あいう。えお" in a box of three 48-pixel characters, 。 brings the
// width to 192 against 144; no break is allowed before it, so the cut falls at index 2 and "う。"
// moves down with a width of 96.
std::vector<LineRange> BreakLines(const std::vector<Character>& characters, float boxWidth)
{
    std::vector<LineRange> lines;
    const bool wraps = boxWidth > 0;
    const float limit = boxWidth + widthTolerance;
    std::size_t lineStart = 0;
    // Latest index where this line may be cut; equal to lineStart while there is none.
    std::size_t lastBreak = 0;
    bool hanging = false;
    float width = 0;
    auto widthFrom = [&](std::size_t begin, std::size_t endInclusive) {
        float sum = 0;
        for (std::size_t i = begin; i <= endInclusive; ++i) {
            sum += characters[i].Advance;
        }
        return sum;
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Character& character = characters[i];
        if (character.CodePoint == U'\n') {
            lines.push_back({lineStart, i + 1});
            lineStart = lastBreak = i + 1;
            hanging = false;
            width = 0;
            continue;
        }
        // Tested before the width, so a break directly in front of the overflowing character can
        // be used.
        if (i > lineStart && CanBreakBetween(characters[i - 1].CodePoint, character.CodePoint)) {
            lastBreak = i;
        }
        width += character.Advance;
        // Spaces never overflow: they hang past the end of the line.
        if (!wraps || IsBreakingSpace(character.CodePoint) || i == lineStart || width <= limit) {
            // The first character of a line stays even when wider than the box; otherwise the cut
            // would leave an empty line.
            continue;
        }
        if (lastBreak <= lineStart && !hanging && IsForbiddenAtLineStart(character.CodePoint)) {
            // No allowed break fits, and cutting here would start a line with
            // this character: let it hang past the box instead, once.
            hanging = true;
            // The width still includes the hanging character, so the next one that is neither a
            // space nor a newline overflows too and ends the line.
            continue;
        }
        std::size_t breakAt = lastBreak > lineStart ? lastBreak : i;
        lines.push_back({lineStart, breakAt});
        lineStart = lastBreak = breakAt;
        hanging = false;
        // Characters between the break and i are already on the new line, so their advances are
        // summed again.
        width = widthFrom(lineStart, i);
        // With advances 20, 30 and 80, a box of 100 and a break allowed only after the first, the
        // cut at 1 carries down 110, so a second cut at 2 leaves 80.
        if (lineStart < i && width > limit) {
            // What follows the last allowed break is itself wider than the
            // box (one long word): the rules cannot be kept, so cut it here.
            lines.push_back({lineStart, i});
            lineStart = lastBreak = i;
            width = character.Advance;
        }
    }
    // Pushed unconditionally: after a final newline this is the empty last line.
    lines.push_back({lineStart, characters.size()});
    return lines;
}

// Share of the free space that goes before the content: 384 spare pixels centred put 192 on the
// left.
float AlignmentFactor(HorizontalAlignment alignment)
{
    switch (alignment) {
    case HorizontalAlignment::Left: return 0;
    case HorizontalAlignment::Center: return 0.5f;
    case HorizontalAlignment::Right: return 1;
    }
    return 0;
}

// The free space may be negative: 600 pixels of text in a box of 400 starts at -200 for Bottom and
// -100 for Middle.
float AlignmentFactor(VerticalAlignment alignment)
{
    switch (alignment) {
    case VerticalAlignment::Top: return 0;
    case VerticalAlignment::Middle: return 0.5f;
    case VerticalAlignment::Bottom: return 1;
    }
    return 0;
}

}  // namespace

TextLayout LayoutRichText(std::string_view markup, const TextStyle& style, float boxWidth, float boxHeight,
                          FontLibrary& fonts, float drawScale)
{
    // Written as a negation so that NaN is replaced too; the scale is a divisor below.
    if (!(drawScale > 0)) {
        drawScale = 1;
    }
    TextLayout layout;
    StyleState state(style);
    std::vector<Character> characters;
    // Bytes are an upper bound for the visible characters, so the vector does not regrow.
    characters.reserve(markup.size());
    ParseMarkup(
        markup, [&](const MarkupTag& tag) { state.Apply(tag); },
        [&](char32_t codePoint, std::size_t, std::size_t) {
            int pixelSize = state.PixelSize();
            TTF_Font* font = fonts.Get(pixelSize, state.Weight(), state.Slant());
            FontMetrics metrics = MetricsOf(font);
            // The advance at the size the glyph is drawn, in canvas pixels.
            int drawnSize = PixelSizeOf(static_cast<float>(pixelSize) * drawScale);
            TTF_Font* drawnFont = drawnSize == pixelSize ? font : fonts.Get(drawnSize, state.Weight(), state.Slant());
            float advance = AdvanceOf(drawnFont, codePoint, fonts) / drawScale;
            if (!characters.empty()) {
                Character& previous = characters.back();
                // Colour is not compared, so a colour change inside a word keeps its kerning.
                if (previous.PixelSize == pixelSize && previous.Weight == state.Weight() &&
                    previous.Slant == state.Slant() && IsDrawn(previous.CodePoint) && IsDrawn(codePoint)) {
                    // Stored in the previous advance, so line breaking and the pen both see it.
                    previous.Advance += fonts.Kerning(drawnSize, state.Weight(), previous.CodePoint, codePoint) / drawScale;
                }
            }
            characters.push_back({codePoint, static_cast<std::uint32_t>(characters.size()), pixelSize,
                                  state.TextColor(), state.Weight(), state.Slant(), advance, metrics.Ascent,
                                  metrics.LineHeight});
        });
    layout.VisibleCount = characters.size();
    // Text of nothing but tags also ends here, with no lines and a zero size.
    if (characters.empty()) {
        return layout;
    }
    // A last line left empty by a final '\n' takes the style the text ends in.
    FontMetrics endMetrics = MetricsOf(fonts.Get(state.PixelSize(), state.Weight(), state.Slant()));

    std::vector<LineRange> ranges = BreakLines(characters, boxWidth);
    layout.Lines.reserve(ranges.size());
    float top = 0;
    float widest = 0;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        const LineRange& range = ranges[index];
        TextLine line;
        if (range.Begin == range.End) {
            line.Height = endMetrics.LineHeight;
            line.Baseline = endMetrics.Ascent;
        }
        // One past the last character that is neither space nor newline. Inner spaces count
        // towards the width, trailing ones do not, and a line of spaces has width 0.
        std::size_t inkEnd = range.Begin;
        for (std::size_t i = range.Begin; i < range.End; ++i) {
            const Character& character = characters[i];
            line.Height = std::max(line.Height, character.LineHeight);
            line.Baseline = std::max(line.Baseline, character.Ascent);
            if (!IsBreakingSpace(character.CodePoint) && character.CodePoint != U'\n') {
                inkEnd = i + 1;
            }
        }
        for (std::size_t i = range.Begin; i < inkEnd; ++i) {
            line.Width += characters[i].Advance;
        }
        line.Top = top;
        line.Baseline += top;
        // Spacing applies between lines, not below the last: three lines at 1.5 are 1.5 + 1.5 + 1
        // = 4 line heights tall.
        top += line.Height * (index + 1 < ranges.size() ? style.LineSpacing : 1.0f);
        widest = std::max(widest, line.Width);
        layout.Lines.push_back(line);
    }
    layout.Size = {widest, top};

    const float alignWidth = boxWidth > 0 ? boxWidth : widest;
    const float offsetY = (boxHeight - layout.Size.Y) * AlignmentFactor(style.Vertical);
    layout.Glyphs.reserve(characters.size());
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        TextLine& line = layout.Lines[index];
        line.X = (alignWidth - line.Width) * AlignmentFactor(style.Horizontal);
        line.Top += offsetY;
        line.Baseline += offsetY;
        line.FirstGlyph = layout.Glyphs.size();
        float pen = line.X;
        for (std::size_t i = ranges[index].Begin; i < ranges[index].End; ++i) {
            const Character& character = characters[i];
            if (IsDrawn(character.CodePoint)) {
                layout.Glyphs.push_back({character.CodePoint, character.VisibleIndex, pen, line.Baseline,
                                         character.Advance, character.PixelSize, character.TextColor,
                                         character.Weight, character.Slant, static_cast<std::uint32_t>(index)});
            }
            // Moves for undrawn characters too, which is what leaves the gap for a space.
            pen += character.Advance;
        }
        line.GlyphCount = layout.Glyphs.size() - line.FirstGlyph;
    }
    return layout;
}

}  // namespace engine
