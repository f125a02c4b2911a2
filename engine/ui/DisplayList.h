#pragma once
// What a frame draws, as plain values.
//
// Each drawn frame the renderer lists, in drawing order, the canvas fill,
// every image, label and light of the active canvases, and the beginning
// and end of each canvas group composed as one picture. An item holds its
// bounds on the target (what it may touch inside its clip), its clip, and
// everything that decides its pixels, typed by its kind. Two frames' lists
// compare item by item: what was added, removed, changed or reordered is
// damage (DamageTracker.h). An item is found again in the last frame's list
// by its key: its kind and the component that draws it (or, for a group,
// the object whose canvas group composes it).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include <SDL_rect.h>

#include "engine/render/Affine2D.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"

struct SDL_Texture;

namespace engine {

struct Sprite;
struct TextLayout;
class RichTextLabel;

// A colour channel as a byte, as SDL takes it.
inline std::uint8_t ToByte(float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// 0xAARRGGBB.
inline std::uint32_t PackColor(Color color)
{
    return (std::uint32_t{ToByte(color.A)} << 24) | (std::uint32_t{ToByte(color.R)} << 16) |
           (std::uint32_t{ToByte(color.G)} << 8) | ToByte(color.B);
}

enum class ItemKind : std::uint8_t { Background, Image, Cover, Label, Light, GroupBegin, GroupEnd };

// The canvas area filled with the main camera's background colour.
struct BackgroundItem {
    std::uint32_t Color = 0;  // 0xAARRGGBB, opaque
    friend bool operator==(const BackgroundItem&, const BackgroundItem&) = default;
};

// An image (ItemKind::Image), or a cover (ItemKind::Cover): an untextured
// black image with alpha over a software target, which darkens the pixels
// under it in place.
struct ImageItem {
    const Image* Source = nullptr;
    const Sprite* Picture = nullptr;
    // Null: a plain box of its colour.
    SDL_Texture* Texture = nullptr;
    Affine2D Map;
    Vector2 Size;
    // 0xAARRGGBB: the image's colour times its state tint, at the alpha it
    // is drawn at.
    std::uint32_t Color = 0;
    BlendMode Blend = BlendMode::Normal;
    bool FillsCenter = false;
    // The picture has no pixel that is not opaque.
    bool OpaquePicture = false;
    // Drawn as a nine-slice frame: its border and the border's scale; all
    // zero for a plain picture or box.
    SliceBorder Border;
    float BorderScale = 0;
    // The image's colour times its state tint, as drawn before the alpha
    // (left out of the comparison: Color says what shows).
    engine::Color Tinted;
    friend bool operator==(const ImageItem& a, const ImageItem& b)
    {
        return a.Source == b.Source && a.Picture == b.Picture && a.Texture == b.Texture && a.Map == b.Map &&
               a.Size == b.Size && a.Color == b.Color && a.Blend == b.Blend && a.FillsCenter == b.FillsCenter &&
               a.OpaquePicture == b.OpaquePicture && a.Border == b.Border && a.BorderScale == b.BorderScale;
    }
};

struct LabelItem {
    RichTextLabel* Source = nullptr;
    const TextLayout* Layout = nullptr;
    std::uint64_t Revision = 0;
    Affine2D Map;
    Vector2 Size;
    std::uint8_t Alpha = 0;
    // Output pixels per canvas pixel it is laid out for.
    float Scale = 0;
    // The characters shown. Left out of the comparison: a change of it
    // alone damages only the characters it shows or hides.
    std::size_t Visible = 0;
    // Per-character colours (the label's own list; its revision says
    // when they change).
    const std::vector<engine::Color>* Colors = nullptr;
    friend bool operator==(const LabelItem& a, const LabelItem& b)
    {
        return a.Source == b.Source && a.Layout == b.Layout && a.Revision == b.Revision && a.Map == b.Map &&
               a.Size == b.Size && a.Alpha == b.Alpha && a.Scale == b.Scale;
    }
};

struct LightItem {
    const Light2D* Source = nullptr;
    // The glow's square.
    Affine2D Map;
    Vector2 Size;
    std::uint32_t Color = 0;
    // Intensity times alpha: above 1, more than one additive pass.
    float Strength = 0;
    // As drawn (left out of the comparison: Color and Strength say what shows).
    float Intensity = 0;
    engine::Color LightColor;
    friend bool operator==(const LightItem& a, const LightItem& b)
    {
        return a.Source == b.Source && a.Map == b.Map && a.Size == b.Size && a.Color == b.Color &&
               a.Strength == b.Strength;
    }
};

// The beginning or the end of a canvas group composed as one picture.
struct GroupItem {
    const GameObject* Object = nullptr;
    std::uint8_t Alpha = 0;
    friend bool operator==(const GroupItem&, const GroupItem&) = default;
};

// Who an item is drawn for.
struct ItemKey {
    ItemKind Kind = ItemKind::Background;
    const Component* Drawer = nullptr;
    const GameObject* Group = nullptr;
    friend bool operator==(const ItemKey&, const ItemKey&) = default;
    friend bool operator<(const ItemKey& a, const ItemKey& b)
    {
        if (a.Kind != b.Kind) {
            return a.Kind < b.Kind;
        }
        if (a.Drawer != b.Drawer) {
            return std::less<const Component*>()(a.Drawer, b.Drawer);
        }
        return std::less<const GameObject*>()(a.Group, b.Group);
    }
};

struct DisplayItem {
    ItemKind Kind = ItemKind::Image;
    // What it may touch, inside its clip (output pixels).
    SDL_Rect Bounds{};
    SDL_Rect Clip{};
    // The alpha it is drawn at (its groups' and its parents').
    float Alpha = 1;
    std::variant<BackgroundItem, ImageItem, LabelItem, LightItem, GroupItem> Content;

    const BackgroundItem& AsBackground() const { return std::get<BackgroundItem>(Content); }
    const ImageItem& AsImage() const { return std::get<ImageItem>(Content); }
    ImageItem& AsImage() { return std::get<ImageItem>(Content); }
    const LabelItem& AsLabel() const { return std::get<LabelItem>(Content); }
    const LightItem& AsLight() const { return std::get<LightItem>(Content); }
    const GroupItem& AsGroup() const { return std::get<GroupItem>(Content); }

    ItemKey Key() const;
    // Draws the same pixels as `other`, but for a label's visible count.
    bool LooksLike(const DisplayItem& other) const
    {
        return Kind == other.Kind && SDL_RectEquals(&Bounds, &other.Bounds) == SDL_TRUE &&
               SDL_RectEquals(&Clip, &other.Clip) == SDL_TRUE && Content == other.Content;
    }
    // Listed only to keep its place (a cover at alpha 0).
    bool DrawsNothing() const { return Kind == ItemKind::Cover && (AsImage().Color >> 24) == 0; }
};

inline ItemKey DisplayItem::Key() const
{
    switch (Kind) {
    case ItemKind::Background:
        return {Kind, nullptr, nullptr};
    case ItemKind::Image:
    case ItemKind::Cover:
        return {Kind, AsImage().Source, nullptr};
    case ItemKind::Label:
        return {Kind, AsLabel().Source, nullptr};
    case ItemKind::Light:
        return {Kind, AsLight().Source, nullptr};
    case ItemKind::GroupBegin:
    case ItemKind::GroupEnd:
        return {Kind, nullptr, AsGroup().Object};
    }
    return {Kind, nullptr, nullptr};
}

}  // namespace engine
