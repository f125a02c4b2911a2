#include "engine/text/TextLayout.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/text/RichTextMarkup.h"
#include "engine/text/LineBreaking.h"
#include "engine/text/PhraseBoundaries.h"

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

// How a line may break before a character.
enum class BreakKind : std::uint8_t {
    None,
    // Inside a phrase of Japanese: only when no phrase boundary gives the
    // line a fair width.
    InsidePhrase,
    // Between phrases, after a space, between Japanese and Latin text.
    Preferred,
};

// A line ending at a phrase boundary must fill at least this much of the
// box; otherwise the line breaks inside the phrase that overflows. (A
// phrase of the story is two to seven characters, a line twenty.)
constexpr float phraseBreakMinimumFill = 0.5f;

bool IsWholeWordAt(const std::vector<Character>& characters, std::size_t at, const std::u32string& word)
{
    if (word.empty() || at + word.size() > characters.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (characters[at + i].CodePoint != word[i]) {
            return false;
        }
    }
    return true;
}

std::vector<BreakKind> BreakKinds(const std::vector<Character>& characters, const TextStyle& style)
{
    const std::size_t count = characters.size();
    std::vector<BreakKind> kinds(count, BreakKind::None);
    std::vector<std::uint8_t> endsPhrase;
    if (style.PhraseBreaks) {
        std::u32string text;
        text.reserve(count);
        for (const Character& character : characters) {
            text.push_back(character.CodePoint);
        }
        FindPhraseBoundaries(text, endsPhrase);
    }
    for (std::size_t i = 1; i < count; ++i) {
        char32_t before = characters[i - 1].CodePoint;
        char32_t after = characters[i].CodePoint;
        if (!CanBreakBetween(before, after)) {
            continue;
        }
        // After an ideographic space a new phrase begins, whatever the model says.
        bool japanese = IsBreakableAnywhere(before) && IsBreakableAnywhere(after) && before != U'\u3000';
        kinds[i] = japanese && !endsPhrase.empty() && !endsPhrase[i] ? BreakKind::InsidePhrase : BreakKind::Preferred;
    }
    if (style.UnbreakableWords) {
        for (std::size_t at = 0; at < count; ++at) {
            for (const std::u32string& word : *style.UnbreakableWords) {
                if (IsWholeWordAt(characters, at, word)) {
                    std::fill(kinds.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              kinds.begin() + static_cast<std::ptrdiff_t>(at + word.size()), BreakKind::None);
                }
            }
        }
    }
    return kinds;
}

std::vector<LineRange> BreakLines(const std::vector<Character>& characters, const TextStyle& style, float boxWidth)
{
    std::vector<LineRange> lines;
    if (boxWidth <= 0) {
        // No wrapping: only '\n' breaks.
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (characters[i].CodePoint == U'\n') {
                lines.push_back({lineStart, i + 1});
                lineStart = i + 1;
            }
        }
        lines.push_back({lineStart, characters.size()});
        return lines;
    }
    const std::vector<BreakKind> kinds = BreakKinds(characters, style);
    const float limit = boxWidth + widthTolerance;
    std::size_t lineStart = 0;
    // The last break of each kind on this line (lineStart: none) and the
    // width of the line up to it.
    std::size_t lastPreferred = 0;
    std::size_t lastInside = 0;
    float preferredWidth = 0;
    bool hanging = false;
    float width = 0;
    auto startLine = [&](std::size_t at) {
        lineStart = lastPreferred = lastInside = at;
        preferredWidth = 0;
        hanging = false;
        width = 0;
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Character& character = characters[i];
        if (character.CodePoint == U'\n') {
            lines.push_back({lineStart, i + 1});
            startLine(i + 1);
            continue;
        }
        if (i > lineStart) {
            if (kinds[i] == BreakKind::Preferred) {
                lastPreferred = i;
                preferredWidth = width;
            } else if (kinds[i] == BreakKind::InsidePhrase) {
                lastInside = i;
            }
        }
        width += character.Advance;
        // Spaces never overflow: they hang past the end of the line.
        if (IsBreakingSpace(character.CodePoint) || i == lineStart || width <= limit) {
            continue;
        }
        const bool anyBreak = lastPreferred > lineStart || lastInside > lineStart;
        if (!hanging && (IsHangingPunctuation(character.CodePoint) ||
                         (!anyBreak && IsForbiddenAtLineStart(character.CodePoint)))) {
            // 、 and 。 hang in the margin rather than take the character
            // before them to the next line (ぶら下げ); and when no allowed
            // break fits, a character that may not start a line hangs too
            // rather than start one. Once a line.
            hanging = true;
            continue;
        }
        std::size_t breakAt = i;
        if (hanging && kinds[i] != BreakKind::None) {
            // Right after what hangs.
        } else if (lastPreferred > lineStart &&
                   (preferredWidth >= phraseBreakMinimumFill * boxWidth || lastInside <= lineStart)) {
            breakAt = lastPreferred;
        } else if (anyBreak) {
            breakAt = std::max(lastPreferred, lastInside);
        }
        lines.push_back({lineStart, breakAt});
        // Lay out again from the break: what was carried over keeps its own
        // break opportunities (and may itself be wider than the box).
        startLine(breakAt);
        i = breakAt - 1;
    }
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
    if (!(drawScale > 0)) {
        drawScale = 1;
    }
    TextLayout layout;
    StyleState state(style);
    std::vector<Character> characters;
    characters.reserve(markup.size());
    ParseMarkup(
        markup, [&](const MarkupTag& tag) { state.Apply(tag); },
        [&](char32_t codePoint, std::size_t, std::size_t) {
            int pixelSize = state.PixelSize();
            TTF_Font* font = fonts.GetFor(codePoint, pixelSize, state.Weight(), state.Slant());
            FontMetrics metrics = MetricsOf(font);
            // The advance at the size the glyph is drawn, in canvas pixels.
            int drawnSize = PixelSizeOf(static_cast<float>(pixelSize) * drawScale);
            TTF_Font* drawnFont =
                drawnSize == pixelSize ? font : fonts.GetFor(codePoint, drawnSize, state.Weight(), state.Slant());
            float advance = AdvanceOf(drawnFont, codePoint, fonts) / drawScale;
            if (!characters.empty()) {
                Character& previous = characters.back();
                if (previous.PixelSize == pixelSize && previous.Weight == state.Weight() &&
                    previous.Slant == state.Slant() && IsDrawn(previous.CodePoint) && IsDrawn(codePoint)) {
                    previous.Advance += fonts.Kerning(drawnSize, state.Weight(), previous.CodePoint, codePoint) / drawScale;
                }
            }
            characters.push_back({codePoint, static_cast<std::uint32_t>(characters.size()), pixelSize,
                                  state.TextColor(), state.Weight(), state.Slant(), advance, metrics.Ascent,
                                  metrics.LineHeight});
        });
    layout.VisibleCount = characters.size();
    if (characters.empty()) {
        return layout;
    }
    // A last line left empty by a final '\n' takes the style the text ends in.
    FontMetrics endMetrics = MetricsOf(fonts.Get(state.PixelSize(), state.Weight(), state.Slant()));

    std::vector<LineRange> ranges = BreakLines(characters, style, boxWidth);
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
        // A 、 or 。 hung past the box is in the margin, not in the line.
        if (boxWidth > 0 && inkEnd > range.Begin && line.Width > boxWidth + widthTolerance &&
            IsHangingPunctuation(characters[inkEnd - 1].CodePoint)) {
            line.Width -= characters[inkEnd - 1].Advance;
        }
        line.Top = top;
        line.Baseline += top;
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
            pen += character.Advance;
        }
        line.GlyphCount = layout.Glyphs.size() - line.FirstGlyph;
    }
    return layout;
}

}  // namespace engine
