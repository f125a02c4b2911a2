#include "engine/ui/RichTextLabel.h"

#include "engine/text/RichTextMarkup.h"
#include "engine/ui/UiRenderer.h"

namespace engine {

void RichTextLabel::Awake()
{
    RectTransform::Require(Object());
    RequestUiRedraw(*this);
}

void RichTextLabel::SetText(std::string_view text)
{
    if (text == _text) {
        return;
    }
    _text = std::string(text);
    _layoutValid = false;
    _measureValid = false;
    ResetColors();
    ++_revision;
    ++_contentRevision;
    RequestUiRedraw(*this);
}

void RichTextLabel::SetStyle(const TextStyle& style)
{
    bool colorChanged = !(style.DefaultColor == _style.DefaultColor);
    _style = style;
    _layoutValid = false;
    _measureValid = false;
    if (colorChanged) {
        ResetColors();
    }
    ++_revision;
    ++_contentRevision;
    RequestUiRedraw(*this);
}

void RichTextLabel::SetFontSize(float size)
{
    TextStyle style = _style;
    style.DefaultSize = size;
    SetStyle(style);
}

void RichTextLabel::SetDefaultColor(Color color)
{
    TextStyle style = _style;
    style.DefaultColor = color;
    SetStyle(style);
}

void RichTextLabel::SetAlignment(HorizontalAlignment horizontal, VerticalAlignment vertical)
{
    TextStyle style = _style;
    style.Horizontal = horizontal;
    style.Vertical = vertical;
    SetStyle(style);
}

void RichTextLabel::SetVisibleCharacters(std::size_t count)
{
    if (count != _visible) {
        _visible = count;
        ++_revision;
        RequestUiRedraw(*this);
    }
}

Color RichTextLabel::GetCharacterColor(std::size_t index) const
{
    return index < _colors.size() ? _colors[index] : _style.DefaultColor;
}

void RichTextLabel::SetCharacterColor(std::size_t index, Color color)
{
    if (index < _colors.size() && !(_colors[index] == color)) {
        _colors[index] = color;
        ++_revision;
        ++_contentRevision;
        RequestUiRedraw(*this);
    }
}

void RichTextLabel::ResetColors()
{
    _colors.clear();
    // The markup's colour of each visible character, with nesting.
    std::vector<Color> stack{_style.DefaultColor};
    ParseMarkup(
        _text,
        [&](const MarkupTag& tag) {
            if (tag.Kind == MarkupTagKind::ColorOpen) {
                stack.push_back(Color::FromRgba(tag.Rgba));
            } else if (tag.Kind == MarkupTagKind::ColorClose && stack.size() > 1) {
                stack.pop_back();
            }
        },
        [&](char32_t, std::size_t, std::size_t) { _colors.push_back(stack.back()); });
}

const TextLayout& RichTextLabel::LayoutFor(FontLibrary& fonts, float width, float height, float drawScale)
{
    // The returned reference is to the one stored layout, so a call with another size or scale
    // replaces what an earlier caller holds.
    if (!_layoutValid || width != _layoutWidth || height != _layoutHeight || drawScale != _layoutScale) {
        _layout = LayoutRichText(_text, _style, width, height, fonts, drawScale);
        _layoutValid = true;
        _layoutWidth = width;
        _layoutHeight = height;
        _layoutScale = drawScale;
        ++_layoutCount;
    }
    return _layout;
}

float RichTextLabel::PreferredHeight(float width)
{
    UiRenderer* renderer = Object().GetWorld().FindSystem<UiRenderer>();
    if (renderer == nullptr) {
        return 0;
    }
    // Measured as it will be drawn, so the measured lines are the drawn ones.
    float scale = renderer->CanvasScale();
    if (!_measureValid || width != _measureWidth || scale != _measureScale) {
        _measured = LayoutRichText(_text, _style, width, 0, renderer->Fonts(), scale).Size;
        _measureWidth = width;
        _measureScale = scale;
        _measureValid = true;
    }
    return _measured.Y;
}

float RichTextLabel::PreferredWidth()
{
    // Called for its side effect of filling _measured. There is one slot, so the next
    // PreferredHeight at another width measures again.
    PreferredHeight(0);
    return _measured.X;
}

}  // namespace engine
