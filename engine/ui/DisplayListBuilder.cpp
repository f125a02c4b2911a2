#include "engine/ui/DisplayListBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Sprite.h"
#include "engine/ui/FadeLayer.h"
#include "engine/ui/FrameSkin.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/RichTextLabel.h"

namespace engine {

namespace {

bool IsShown(const GameObject& object) { return object.ActiveSelf() && !object.IsDestroyed(); }
bool IsShown(const Component& component) { return component.Enabled() && !component.IsDestroyed(); }

// Seconds of frame time a small picture still being decoded is left out
// of the frames for, at most (as many frames as the device draws in them).
constexpr double MaxPendingSeconds = 0.5;

}  // namespace

DisplayListBuilder::DisplayListBuilder(FontLibrary& fonts)
    : _fonts(fonts)
{
    _canvases.reserve(32);
}

void DisplayListBuilder::Build(const ListingFrame& frame, std::vector<DisplayItem>& items)
{
    _frame = &frame;
    _list = &items;
    items.clear();
    _leftPending = false;
    Color background = Color::Black();
    if (Camera* main = Camera::Main()) {
        background = main->BackgroundColor();
    }
    _skin = FrameSkin::Current();
    DisplayItem& fill = AddItem(ItemKind::Background, _frame->CanvasArea, 1, _frame->CanvasArea);
    fill.Content = BackgroundItem{PackColor({background.R, background.G, background.B, 1})};
    Canvas::CollectInDrawOrder(_canvases, CanvasUse::Drawing);
    for (Canvas* canvas : _canvases) {
        CollectObject(canvas->Object(), UiFrame::Root(_frame->Viewport.Bleed), 1, _frame->CanvasArea, 0);
    }
}

void DisplayListBuilder::CollectObject(const GameObject& object, const UiFrame& parent, float alpha, SDL_Rect clip, int depth)
{
    if (!IsShown(object)) {
        return;
    }
    auto* transform = object.GetComponent<RectTransform>();
    UiFrame frame = transform != nullptr ? transform->ComputeFrame(parent) : parent;
    float groupAlpha = 1;
    bool composites = false;
    for (const auto& component : object.Components()) {
        if (!IsShown(*component)) {
            continue;
        }
        if (auto* group = dynamic_cast<const CanvasGroup*>(component.get())) {
            groupAlpha *= group->Alpha();
            composites |= group->CompositesAsOne();
        }
    }
    if (alpha * groupAlpha <= 0) {
        return;
    }
    if (auto* mask = object.GetComponent<RectMask>(); mask != nullptr && IsShown(*mask)) {
        clip = Intersection(clip, ScreenBounds(ViewportMap() * frame.LocalToCanvas, frame.Size));
        if (IsEmpty(clip)) {
            return;  // Nothing under the mask can show.
        }
    }
    if (composites && groupAlpha < 1 && CountDrawables(object, 2) >= 2 &&
        _frame->Composes) {
        std::size_t first = Items().size();
        DisplayItem& begin = AddItem(ItemKind::GroupBegin, clip, alpha * groupAlpha, clip);
        begin.Content = GroupItem{&object, ToByte(begin.Alpha)};
        CollectContents(object, frame, 1, clip, depth + 1);
        // The picture covers what the group's contents touch, no more.
        SDL_Rect covered = EmptyRect;
        for (std::size_t i = first + 1; i < Items().size(); ++i) {
            covered = IsEmpty(covered) ? Items()[i].Bounds : UnionOf(covered, Items()[i].Bounds);
        }
        Items()[first].Bounds = covered;
        DisplayItem end = Items()[first];
        end.Kind = ItemKind::GroupEnd;
        Items().push_back(end);
    } else {
        CollectContents(object, frame, alpha * groupAlpha, clip, depth);
    }
}

void DisplayListBuilder::CollectContents(const GameObject& object, const UiFrame& frame, float alpha, SDL_Rect clip,
                                 int depth)
{
    Affine2D toScreen = ViewportMap() * frame.LocalToCanvas;
    for (const auto& component : object.Components()) {
        if (!IsShown(*component)) {
            continue;
        }
        if (auto* image = dynamic_cast<const Image*>(component.get())) {
            if ((frame.CoversCanvas || frame.GrowsIntoBottomBand) && frame.Bleed > 0) {
                // Over the whole canvas on a tall screen: into the bands.
                UiFrame drawn = frame.Drawn(image->StretchesPicture());
                CollectImage(*image, ViewportMap() * drawn.LocalToCanvas, drawn.Size, alpha, clip, depth);
                continue;
            }
            CollectImage(*image, toScreen, frame.Size, alpha, clip, depth);
        } else if (auto* label = dynamic_cast<RichTextLabel*>(component.get())) {
            CollectLabel(*label, toScreen, frame.Size, alpha, clip);
        } else if (auto* light = dynamic_cast<const Light2D*>(component.get())) {
            CollectLight(*light, toScreen, frame.Size, alpha, clip);
        }
    }
    for (const auto& child : object.Children()) {
        CollectObject(*child, frame, alpha, clip, depth);
    }
}

int DisplayListBuilder::CountDrawables(const GameObject& object, int limit)
{
    if (!IsShown(object)) {
        return 0;
    }
    int count = 0;
    for (const auto& component : object.Components()) {
        if (IsShown(*component) && (dynamic_cast<const Image*>(component.get()) != nullptr ||
                                    dynamic_cast<const RichTextLabel*>(component.get()) != nullptr ||
                                    dynamic_cast<const Light2D*>(component.get()) != nullptr)) {
            if (++count >= limit) {
                return count;
            }
        }
    }
    for (const auto& child : object.Children()) {
        count += CountDrawables(*child, limit - count);
        if (count >= limit) {
            return count;
        }
    }
    return count;
}

void DisplayListBuilder::CollectImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip,
                              int depth)
{
    Color color = image.GetColor() * image.StateTint();
    const Sprite* sprite = image.GetSprite();
    SliceBorder border = image.GetSliceBorder();
    float borderScale = image.BorderScale();
    bool fillsCenter = image.FillsCenter();
    if (const FramePicture* framed = _skin != nullptr ? _skin->Find(image.GetFrameKind(),
                                                                     FrameSkin::AccentOf(image.GetColor()),
                                                                     image.GetFrameState())
                                                      : nullptr) {
        // The skin's picture carries the colours (and the state); the
        // image gives its alpha.
        sprite = framed->Picture;
        border = framed->Border;
        borderScale = framed->BorderScale;
        fillsCenter = true;
        color = {1, 1, 1, image.GetColor().A};
    }
    const Color tinted = color;
    color.A *= alpha;
    // The cover the fade layer lies under keeps its place at every alpha.
    bool fadeCover = _frame->Fade != nullptr && _frame->Fade->LiesUnder(&image);
    if (ToByte(color.A) == 0 && !fadeCover) {
        return;
    }
    bool upright = toScreen.IsAxisAligned();
    SDL_Rect bounds = Intersection(upright ? PixelRect(toScreen, size) : Inflated(ScreenBounds(toScreen, size), 1), clip);
    if (IsEmpty(bounds)) {
        return;
    }
    if (sprite != nullptr && sprite->Source != nullptr && sprite->TextureScale() < 1) {
        NoteDrawnScale(*sprite, border.IsEmpty() ? 0 : borderScale, toScreen, size);
    }
    SDL_Texture* texture = sprite != nullptr ? sprite->Texture : nullptr;
    if (texture == nullptr && sprite != nullptr && sprite->Source != nullptr) {
        // A small picture the decode worker still has (an item put up at
        // once) is left out of the frames it needs, half a second at most,
        // rather than the frame waiting for it; a large one (a background,
        // a portrait) is waited for: its views keep the old one up while
        // the worker has it.
        if (Area(bounds) * 2 < Area(_frame->CanvasArea) &&
            (_frame->PendingSince < 0 || _frame->Now - _frame->PendingSince < MaxPendingSeconds) &&
            sprite->Source->IsPending(*sprite)) {
            _leftPending = true;
            return;
        }
        texture = EnsureTexture(*sprite);
    }
    DisplayItem& item = AddItem(ItemKind::Image, bounds, alpha, clip);
    ImageItem& look = item.Content.emplace<ImageItem>();
    look.Source = &image;
    look.Picture = sprite;
    look.Texture = texture;
    look.Map = toScreen;
    look.Size = size;
    look.Color = PackColor(color);
    look.Blend = image.GetBlendMode();
    look.FillsCenter = fillsCenter;
    look.OpaquePicture = sprite != nullptr && sprite->IsOpaque;
    look.Tinted = tinted;
    if (texture != nullptr && !border.IsEmpty()) {
        look.Border = border;
        look.BorderScale = borderScale;
    }
    // Black over what lies below, drawn by darkening it.
    if (texture == nullptr && upright && depth == 0 && _frame->DarkensCovers && image.GetBlendMode() == BlendMode::Normal &&
        (look.Color & 0xFFFFFFu) == 0 && (ToByte(color.A) < 255 || fadeCover)) {
        item.Kind = ItemKind::Cover;
    }
}

void DisplayListBuilder::NoteDrawnScale(const Sprite& sprite, float borderScale, const Affine2D& toScreen, Vector2 size)
{
    if (sprite.Width <= 0 || sprite.Height <= 0) {
        return;
    }
    float across = std::hypot(toScreen.A, toScreen.B);
    float down = std::hypot(toScreen.C, toScreen.D);
    // A nine-slice frame shows its border at the border's scale, whatever
    // the image's size; a plain picture is stretched over the image.
    float scale = borderScale <= 0 ? std::max(across * size.X / static_cast<float>(sprite.Width),
                                              down * size.Y / static_cast<float>(sprite.Height))
                                   : std::max(across, down) * borderScale;
    if (scale > sprite.TextureScale() * 1.01f) {
        sprite.Source->NoteDrawnScale(sprite, scale);
    }
}

void DisplayListBuilder::CollectLabel(RichTextLabel& label, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip)
{
    if (label.Text().empty() || label.VisibleCharacters() == 0 || ToByte(alpha) == 0) {
        return;
    }
    // Laid out in the label's own, unscaled rectangle: a scaled label
    // magnifies its lines instead of wrapping them again.
    const TextLayout& layout = label.LayoutFor(_fonts, size.X, size.Y, _frame->Viewport.Scale);
    // Text may run past its box (taller than it, a hanging full stop): the
    // bounds are the box and the lines together, with half a line of room
    // all round for accents, descenders and slanted glyphs.
    float left = 0, top = 0, right = size.X, bottom = size.Y, slack = 0;
    for (const TextLine& line : layout.Lines) {
        left = std::min(left, line.X);
        right = std::max(right, line.X + line.Width);
        top = std::min(top, line.Top);
        bottom = std::max(bottom, line.Top + line.Height);
        slack = std::max(slack, line.Height * 0.5f);
    }
    SDL_Rect bounds = Intersection(
        Inflated(ScreenBounds(toScreen * Affine2D::Translation({left - slack, top - slack}),
                              {right - left + 2 * slack, bottom - top + 2 * slack}),
                 1),
        clip);
    if (IsEmpty(bounds)) {
        return;
    }
    DisplayItem& item = AddItem(ItemKind::Label, bounds, alpha, clip);
    item.Content = LabelItem{&label,          &layout,       label.ContentRevision(),    toScreen, size,
                             ToByte(alpha),   _frame->Viewport.Scale, label.VisibleCharacters(), &label.CharacterColorList()};
}

void DisplayListBuilder::CollectLight(const Light2D& light, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip)
{
    float strength = light.Intensity() * alpha * light.LightColor().A;
    if (strength <= 0 || light.Radius() <= 0) {
        return;
    }
    Vector2 center = toScreen.Apply(size * 0.5f);
    float radius = light.Radius() * toScreen.UniformScale();
    Affine2D square = Affine2D::Translation({center.X - radius, center.Y - radius});
    SDL_Rect bounds = Intersection(PixelRect(square, {radius * 2, radius * 2}), clip);
    if (IsEmpty(bounds)) {
        return;
    }
    DisplayItem& item = AddItem(ItemKind::Light, bounds, alpha, clip);
    item.Content = LightItem{&light,    square, {radius * 2, radius * 2}, PackColor(light.LightColor()),
                             strength, light.Intensity(), light.LightColor()};
}

DisplayItem& DisplayListBuilder::AddItem(ItemKind kind, SDL_Rect bounds, float alpha, SDL_Rect clip)
{
    DisplayItem& item = Items().emplace_back();
    item.Kind = kind;
    item.Bounds = bounds;
    item.Clip = clip;
    item.Alpha = alpha;
    return item;
}

Affine2D DisplayListBuilder::ViewportMap() const
{
    return Affine2D::Translation(_frame->Viewport.Offset) * Affine2D::Scaling({_frame->Viewport.Scale, _frame->Viewport.Scale});
}

}  // namespace engine
