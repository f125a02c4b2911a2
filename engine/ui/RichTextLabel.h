#pragma once
// A rich-text label: markup laid out inside its RectTransform's rectangle.
//
// The text is markup (engine/text/RichTextMarkup.h). Layout happens when the
// label is drawn and its text, style or rectangle size changed since the
// last layout, never on an unchanged frame. Two things change what is shown
// without a new layout:
// - the visible-character count, which the typing tween drives (characters
//   at or past it are not drawn; by default every character shows);
// - per-character colours (the CharacterColors interface of engine/text/TextTweens.h): each
//   visible character has a colour, initially the one its markup gives it
//   (or the style's default colour); setting a new text or default colour
//   resets them to that.
//
// Measuring. PreferredHeight(width) is the height of the text laid out at
// that width (what a VerticalLayout gives a label row); PreferredWidth is
// the width of its widest line unwrapped. Both are cached until the text or
// style changes. They need the running UI renderer's fonts and answer 0
// without one.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/TextTweens.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widgets.h"

namespace engine {

class RichTextLabel : public Component, public CharacterColors, public LayoutSized {
public:
    static constexpr std::size_t AllCharacters = std::numeric_limits<std::size_t>::max();

    const std::string& Text() const { return _text; }
    void SetText(std::string_view text);
    const TextStyle& Style() const { return _style; }
    void SetStyle(const TextStyle& style);
    void SetFontSize(float size);
    void SetDefaultColor(Color color);
    void SetAlignment(HorizontalAlignment horizontal, VerticalAlignment vertical);

    std::size_t VisibleCharacters() const { return _visible; }
    void SetVisibleCharacters(std::size_t count);
    // Visible characters in the text, newlines included.
    std::size_t CharacterCount() const override { return _colors.size(); }
    Color GetCharacterColor(std::size_t index) const override;
    void SetCharacterColor(std::size_t index, Color color) override;
    CancellationToken CharacterColorsToken() const override
    {
        return const_cast<RichTextLabel*>(this)->GetLifetime().Token();
    }
    const std::vector<Color>& CharacterColorList() const { return _colors; }

    // The layout for a box of the given size, its glyphs measured at
    // `drawScale` (the canvas-to-screen scale), made again only when needed.
    const TextLayout& LayoutFor(FontLibrary& fonts, float width, float height, float drawScale = 1);
    // Counts every change of what the label shows (text, style, visible
    // count, character colours); the renderer compares it between frames.
    std::uint64_t Revision() const { return _revision; }
    // The same without the visible count: what the shown characters look like.
    std::uint64_t ContentRevision() const { return _contentRevision; }
    // How many layouts were made (tests check that still frames make none).
    std::size_t LayoutCount() const { return _layoutCount; }

    float PreferredHeight(float width) override;
    float PreferredWidth();

protected:
    void Awake() override;

private:
    void ResetColors();

    std::string _text;
    TextStyle _style;
    std::size_t _visible = AllCharacters;
    std::vector<Color> _colors;
    TextLayout _layout;
    bool _layoutValid = false;
    float _layoutWidth = -1;
    float _layoutHeight = -1;
    float _layoutScale = -1;
    std::size_t _layoutCount = 0;
    std::uint64_t _revision = 0;
    std::uint64_t _contentRevision = 0;
    // The last measurement: a width (-1: none) and the size at it.
    float _measureWidth = -1;
    float _measureScale = -1;
    Vector2 _measured;
    bool _measureValid = false;
};

}  // namespace engine
