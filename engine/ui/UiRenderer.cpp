#include "engine/ui/UiRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/core/FrameLoop.h"
#include "engine/render/Darkening.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/SoftwareBlend.h"
#include "engine/render/Sprite.h"
#include "engine/ui/DamageTracker.h"
#include "engine/ui/GroupCompositor.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/SdlDrawing.h"

namespace engine {

namespace {

bool IsShown(const GameObject& object) { return object.ActiveSelf() && !object.IsDestroyed(); }
bool IsShown(const Component& component) { return component.Enabled() && !component.IsDestroyed(); }

UiRenderer* currentRenderer = nullptr;

// Glyph pages unused for between one and two spans of this many drawn frames are freed.
constexpr std::uint64_t GlyphIdleFrames = 600;
// Damage covering more of the canvas than this is drawn as a full frame.
constexpr double FullRedrawShare = 0.75;
constexpr std::size_t NoCover = static_cast<std::size_t>(-1);
// Seconds of frame time a small picture still being decoded is left out
// of the frames for, at most (as many frames as the device draws in them).
constexpr double MaxPendingSeconds = 0.5;

}  // namespace

UiRenderer* UiRenderer::TryCurrent() { return currentRenderer; }

UiRenderer::UiRenderer(FrameLoop& loop, RenderTarget& target, FontLibrary& fonts, FrameCapture* capture)
    : _loop(loop)
    , _target(target)
    , _fonts(fonts)
    , _capture(capture)
    , _glyphs(target.Renderer(), fonts, GlyphCache::DefaultCapacity, GlyphCache::PageSizeFor(target.Viewport().Scale))
    , _fade(loop)
    , _drawing(target, _glyphs)
    , _compositor(target, _drawing)
{
    _canvases.reserve(32);
    _items.reserve(256);
    _previous.reserve(256);
    _stageCallback = _loop.AddStageCallback(FrameStage::Render, [this] { RenderIfNeeded(); });
    currentRenderer = this;
}

UiRenderer::~UiRenderer()
{
    _loop.RemoveStageCallback(_stageCallback);
    if (currentRenderer == this) {
        currentRenderer = nullptr;
    }
}

void UiRenderer::RenderIfNeeded()
{
    std::uint64_t frame = _loop.Time().FrameCount;
    bool captureDue = _capture != nullptr && _capture->IsDue(frame);
    if (!_loop.IsRedrawRequested() && !captureDue) {
        return;
    }
    _loop.ClearRedrawRequest();
    if (captureDue) {
        _fullRedrawDue = true;
    }
    if (!DrawChanges()) {
        return;
    }
    if (_capture != nullptr) {
        _capture->CaptureDrawn(frame);
        if (_capture->PendingCount() > 0) {
            // Requests made during this frame are served by the next one.
            _loop.RequestRedraw();
        }
    }
    if (_lastFull) {
        _target.Present();
    } else {
        _target.PresentRegions(_regions.data(), static_cast<int>(_regions.size()));
    }
    if (_presented) {
        _presented();
    }
}

void UiRenderer::RequestFullRedraw()
{
    _fullRedrawDue = true;
    _loop.RequestRedraw();
}

void UiRenderer::DrawFrame()
{
    _fullRedrawDue = true;
    DrawChanges();
}

bool UiRenderer::DrawChanges()
{
    _viewport = _target.Viewport();
    _glyphs.SetPageSize(GlyphCache::PageSizeFor(_viewport.Scale));
    _canvasArea = {_viewport.Left(), _viewport.Top(), _viewport.Right() - _viewport.Left(),
                   _viewport.Bottom() - _viewport.Top()};
    _damage.SetArea(_canvasArea);
    Collect();
    if (ShowsPictureChange()) {
        ++_pictureChangeFrames;
    }
    if (_leftPending) {
        // Frames keep coming until the picture is there.
        if (_pendingSince < 0) {
            _pendingSince = _loop.Time().UnscaledTime;
        }
        _loop.RequestRedraw();
    } else {
        _pendingSince = -1;
    }
    _regions.clear();
    // The last drawn frame's list says what is on the target: this one
    // can be compared with it.
    bool comparable = _hasPrevious && _viewport.Output == _previousOutput && !_fullRedrawDue && _changesOnly;
    // And what is on the target can be drawn over, region by region.
    bool buildsOnPicture = comparable && _target.KeepsPicture();
    FadeFrame fade = PrepareFade(buildsOnPicture);
    FrameDrawing drawing = ChooseDrawing(comparable, buildsOnPicture, fade);
    if (drawing == FrameDrawing::Nothing) {
        _fade.NoteUse(false);
        std::swap(_items, _previous);
        return false;
    }
    Draw(drawing, fade);
    _fade.SetHoldsFrame(fade.LayerInUse);
    _fade.NoteUse(fade.LayerInUse && fade.CoverChanged);
    _drawing.Stretched().ReleaseStale(_drawnFrames);
    // Glyph pages nothing was drawn from for a while go (the characters of
    // a chapter long read), so the atlas follows the text on screen.
    if (_drawnFrames % GlyphIdleFrames == 0) {
        _glyphs.ReleasePagesIdleSince(_glyphClockMark);
        _glyphClockMark = _glyphs.Clock();
    }
    ++_drawnFrames;
    _lastFull = drawing == FrameDrawing::Whole;
    _lastFade = drawing == FrameDrawing::Fade;
    _fullRedrawDue = false;
    _previousOutput = _viewport.Output;
    _hasPrevious = true;
    std::swap(_items, _previous);
    return true;
}

UiRenderer::FadeFrame UiRenderer::PrepareFade(bool buildsOnPicture)
{
    FadeFrame fade;
    _fade.TakePages();
    _fadeCover = FindFadeCover();
    _fadeDamage.clear();
    if (_fadeCover == NoCover) {
        return fade;
    }
    const Item& cover = _items[_fadeCover];
    std::size_t before = NoCover;
    ItemKey key = cover.Key();
    for (std::size_t i = 0; _hasPrevious && i < _previous.size() && before == NoCover; ++i) {
        if (_previous[i].Key() == key) {
            before = i;
        }
    }
    fade.CoverChanged = before == NoCover || !cover.LooksLike(_previous[before]);
    const Image* coverImage = cover.AsImage().Source;
    if (_fade.Holds(coverImage, cover.Bounds) && before != NoCover && _viewport.Output == _previousOutput) {
        // Up to date as the last frame drew it: what changed under the
        // cover since then is to be drawn into it.
        _damage.Clear();
        _damage.Compare(_items.data(), _fadeCover, _previous.data(), before);
        std::swap(_fadeDamage, _damage.Rects());
        fade.LayerInUse = true;
    } else if ((fade.CoverChanged && buildsOnPicture) || (_fade.LiesUnder(coverImage) && !buildsOnPicture)) {
        // A fade begins, or the frame is drawn whole: the layer is made (or
        // made whole again) from everything under the cover.
        _fadeDamage.push_back(cover.Bounds);
        fade.LayerInUse = _fade.Prepare(coverImage, cover.Bounds);
    }
    fade.Fading = fade.LayerInUse && fade.CoverChanged && buildsOnPicture;
    return fade;
}

UiRenderer::FrameDrawing UiRenderer::ChooseDrawing(bool comparable, bool buildsOnPicture, const FadeFrame& fade)
{
    if (!comparable) {
        return FrameDrawing::Whole;
    }
    _damage.Clear();
    _damage.Compare(_items.data(), _items.size(), _previous.data(), _previous.size());
    if (_damage.Empty()) {
        return FrameDrawing::Nothing;
    }
    if (!buildsOnPicture) {
        return FrameDrawing::Whole;  // a GPU window, which draws in full what changed
    }
    if (fade.Fading) {
        return FrameDrawing::Fade;
    }
    // Whatever changed under the cover is drawn, and copied into the layer.
    std::vector<SDL_Rect>& damage = _damage.Rects();
    damage.insert(damage.end(), _fadeDamage.begin(), _fadeDamage.end());
    _regions = damage;
    DamageTracker::Merge(_regions);
    long long damaged = 0;
    for (const SDL_Rect& region : _regions) {
        damaged += Area(region);
    }
    bool most = static_cast<double>(damaged) > FullRedrawShare * static_cast<double>(Area(_canvasArea));
    return most ? FrameDrawing::Whole : FrameDrawing::Regions;
}

void UiRenderer::Draw(FrameDrawing drawing, const FadeFrame& fade)
{
    SDL_Renderer* renderer = _target.Renderer();
    _drawing.SetFrame(_drawnFrames);
    _drawing.SetShift({});
    _drawnItems = static_cast<std::size_t>(std::count_if(_items.begin(), _items.end(), [](const Item& item) {
        return (item.Kind == ItemKind::Image || item.Kind == ItemKind::Cover || item.Kind == ItemKind::Label ||
                item.Kind == ItemKind::Light) &&
               !item.DrawsNothing();
    }));
    _drawing.ForgetClip();
    _capturesFade = false;
    if (drawing == FrameDrawing::Fade) {
        DrawFade();
    } else {
        if (drawing == FrameDrawing::Whole) {
            PixelSize output = _viewport.Output;
            _regions.clear();
            _regions.push_back({0, 0, output.Width, output.Height});
            if (!SDL_RectEquals(&_canvasArea, &_regions.front())) {
                // The letterbox.
                SDL_RenderSetClipRect(renderer, nullptr);
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
            }
        }
        // A frame drawn whole draws everything itself, and copies it into
        // the layer only where the layer is out of date.
        _capturesFade = fade.LayerInUse && !_fadeDamage.empty();
        for (const SDL_Rect& region : _regions) {
            DrawRegion(region);
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
}

// [SECTION] Listing

bool UiRenderer::ShowsPictureChange() const
{
    // Large: a quarter of the canvas or more (a background, a portrait).
    long long large = Area(_canvasArea) / 4;
    auto isPicture = [&](const Item& item) {
        return item.Kind == ItemKind::Image && item.AsImage().Texture != nullptr && item.AsImage().Picture != nullptr &&
               item.AsImage().Picture->Source != nullptr && Area(item.Bounds) >= large;
    };
    auto find = [this](const Item& item) -> const Item* {
        ItemKey key = item.Key();
        for (const Item& before : _previous) {
            if (before.Key() == key) {
                return &before;
            }
        }
        return nullptr;
    };
    for (const Item& item : _items) {
        bool cover = item.Kind == ItemKind::Cover && Area(item.Bounds) >= large;
        if (!isPicture(item) && !cover) {
            continue;
        }
        const Item* before = _hasPrevious ? find(item) : nullptr;
        if (cover ? before != nullptr && before->AsImage().Color != item.AsImage().Color
                  : before == nullptr || before->AsImage().Texture != item.AsImage().Texture ||
                        before->AsImage().Color != item.AsImage().Color) {
            return true;
        }
    }
    return false;
}

void UiRenderer::Collect()
{
    _items.clear();
    _leftPending = false;
    Color background = Color::Black();
    if (Camera* main = Camera::Main()) {
        background = main->BackgroundColor();
    }
    Item& fill = AddItem(ItemKind::Background, _canvasArea, 1, _canvasArea);
    fill.Content = BackgroundItem{PackColor({background.R, background.G, background.B, 1})};
    Canvas::CollectInDrawOrder(_canvases);
    for (Canvas* canvas : _canvases) {
        CollectObject(canvas->Object(), UiFrame::Root(), 1, _canvasArea, 0);
    }
}

void UiRenderer::CollectObject(const GameObject& object, const UiFrame& parent, float alpha, SDL_Rect clip, int depth)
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
        SDL_RenderTargetSupported(_target.Renderer()) == SDL_TRUE) {
        std::size_t first = _items.size();
        Item& begin = AddItem(ItemKind::GroupBegin, clip, alpha * groupAlpha, clip);
        begin.Content = GroupItem{&object, ToByte(begin.Alpha)};
        CollectContents(object, frame, 1, clip, depth + 1);
        // The picture covers what the group's contents touch, no more.
        SDL_Rect covered = EmptyRect;
        for (std::size_t i = first + 1; i < _items.size(); ++i) {
            covered = IsEmpty(covered) ? _items[i].Bounds : UnionOf(covered, _items[i].Bounds);
        }
        _items[first].Bounds = covered;
        Item end = _items[first];
        end.Kind = ItemKind::GroupEnd;
        _items.push_back(end);
    } else {
        CollectContents(object, frame, alpha * groupAlpha, clip, depth);
    }
}

void UiRenderer::CollectContents(const GameObject& object, const UiFrame& frame, float alpha, SDL_Rect clip,
                                 int depth)
{
    Affine2D toScreen = ViewportMap() * frame.LocalToCanvas;
    for (const auto& component : object.Components()) {
        if (!IsShown(*component)) {
            continue;
        }
        if (auto* image = dynamic_cast<const Image*>(component.get())) {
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

int UiRenderer::CountDrawables(const GameObject& object, int limit)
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

void UiRenderer::CollectImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip,
                              int depth)
{
    Color color = image.GetColor() * image.StateTint();
    color.A *= alpha;
    // The cover the fade layer lies under keeps its place at every alpha.
    bool fadeCover = _fade.LiesUnder(&image);
    if (ToByte(color.A) == 0 && !fadeCover) {
        return;
    }
    bool upright = toScreen.IsAxisAligned();
    SDL_Rect bounds = Intersection(upright ? PixelRect(toScreen, size) : Inflated(ScreenBounds(toScreen, size), 1), clip);
    if (IsEmpty(bounds)) {
        return;
    }
    const Sprite* sprite = image.GetSprite();
    if (sprite != nullptr && sprite->Source != nullptr && sprite->TextureScale() < 1) {
        NoteDrawnScale(*sprite, image, toScreen, size);
    }
    SDL_Texture* texture = sprite != nullptr ? sprite->Texture : nullptr;
    if (texture == nullptr && sprite != nullptr && sprite->Source != nullptr) {
        // A small picture the decode worker still has (an item put up at
        // once) is left out of the frames it needs, half a second at most,
        // rather than the frame waiting for it; a large one (a background,
        // a portrait) is waited for: its views keep the old one up while
        // the worker has it.
        if (Area(bounds) * 2 < Area(_canvasArea) &&
            (_pendingSince < 0 || _loop.Time().UnscaledTime - _pendingSince < MaxPendingSeconds) &&
            sprite->Source->IsPending(*sprite)) {
            _leftPending = true;
            return;
        }
        texture = EnsureTexture(*sprite);
    }
    Item& item = AddItem(ItemKind::Image, bounds, alpha, clip);
    ImageItem& look = item.Content.emplace<ImageItem>();
    look.Source = &image;
    look.Picture = sprite;
    look.Texture = texture;
    look.Map = toScreen;
    look.Size = size;
    look.Color = PackColor(color);
    look.Blend = image.GetBlendMode();
    look.FillsCenter = image.FillsCenter();
    look.OpaquePicture = sprite != nullptr && sprite->IsOpaque;
    look.Tinted = image.GetColor() * image.StateTint();
    const SliceBorder& border = image.GetSliceBorder();
    if (texture != nullptr && !border.IsEmpty()) {
        look.Border = border;
        look.BorderScale = image.BorderScale();
    }
    // Black over what lies below, drawn by darkening it.
    if (texture == nullptr && upright && depth == 0 && _multipliesFades && image.GetBlendMode() == BlendMode::Normal &&
        (look.Color & 0xFFFFFFu) == 0 && (ToByte(color.A) < 255 || fadeCover) && _target.Surface() != nullptr) {
        item.Kind = ItemKind::Cover;
    }
}

void UiRenderer::NoteDrawnScale(const Sprite& sprite, const Image& image, const Affine2D& toScreen, Vector2 size)
{
    if (sprite.Width <= 0 || sprite.Height <= 0) {
        return;
    }
    float across = std::hypot(toScreen.A, toScreen.B);
    float down = std::hypot(toScreen.C, toScreen.D);
    // A nine-slice frame shows its border at the border's scale, whatever
    // the image's size; a plain picture is stretched over the image.
    float scale = image.GetSliceBorder().IsEmpty()
                      ? std::max(across * size.X / static_cast<float>(sprite.Width),
                                 down * size.Y / static_cast<float>(sprite.Height))
                      : std::max(across, down) * image.BorderScale();
    if (scale > sprite.TextureScale() * 1.01f) {
        sprite.Source->NoteDrawnScale(sprite, scale);
    }
}

void UiRenderer::CollectLabel(RichTextLabel& label, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip)
{
    if (label.Text().empty() || label.VisibleCharacters() == 0 || ToByte(alpha) == 0) {
        return;
    }
    // Laid out in the label's own, unscaled rectangle: a scaled label
    // magnifies its lines instead of wrapping them again.
    const TextLayout& layout = label.LayoutFor(_fonts, size.X, size.Y, _viewport.Scale);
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
    Item& item = AddItem(ItemKind::Label, bounds, alpha, clip);
    item.Content = LabelItem{&label,          &layout,       label.ContentRevision(),    toScreen, size,
                             ToByte(alpha),   _viewport.Scale, label.VisibleCharacters(), &label.CharacterColorList()};
}

void UiRenderer::CollectLight(const Light2D& light, const Affine2D& toScreen, Vector2 size, float alpha, SDL_Rect clip)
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
    Item& item = AddItem(ItemKind::Light, bounds, alpha, clip);
    item.Content = LightItem{&light,    square, {radius * 2, radius * 2}, PackColor(light.LightColor()),
                             strength, light.Intensity(), light.LightColor()};
}

UiRenderer::Item& UiRenderer::AddItem(ItemKind kind, SDL_Rect bounds, float alpha, SDL_Rect clip)
{
    Item& item = _items.emplace_back();
    item.Kind = kind;
    item.Bounds = bounds;
    item.Clip = clip;
    item.Alpha = alpha;
    return item;
}

// [SECTION] Drawing the list

// An opaque picture or plain rectangle drawn without blending over the
// whole region replaces every pixel of it.
bool UiRenderer::Hides(const Item& item, const SDL_Rect& region)
{
    if (item.Kind != ItemKind::Image) {
        return false;
    }
    const ImageItem& image = item.AsImage();
    if (!Contains(item.Bounds, region) || !image.Map.IsAxisAligned() || (image.Color >> 24) != 255 ||
        image.Blend != BlendMode::Normal || image.BorderScale != 0) {
        return false;
    }
    return image.Texture == nullptr || image.OpaquePicture;
}

void UiRenderer::DrawRegion(const SDL_Rect& region)
{
    if (!_capturesFade) {
        DrawRange(region, 0, _items.size());
        return;
    }
    DrawRange(region, 0, _fadeCover);
    CaptureFadeLayer(Intersection(region, _fade.Area()));
    DrawRange(region, _fadeCover, _items.size());
}

void UiRenderer::DrawRange(const SDL_Rect& region, std::size_t begin, std::size_t end, std::size_t composedWhole)
{
    // What an opaque picture over the whole region hides is not drawn.
    std::size_t first = begin;
    int depth = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Item& item = _items[i];
        if (item.Kind == ItemKind::GroupBegin) {
            ++depth;
        } else if (item.Kind == ItemKind::GroupEnd) {
            --depth;
        } else if (depth == 0 && Hides(item, region)) {
            first = i;
        }
    }
    for (std::size_t i = first; i < end; ++i) {
        const Item& item = _items[i];
        SDL_Rect area = Intersection(item.Bounds, region);
        if (IsEmpty(area)) {
            continue;
        }
        if (item.Kind == ItemKind::GroupBegin) {
            if (std::size_t after = i != composedWhole ? DrawGroupOverBackdrop(area, i) : 0; after != 0) {
                i = after - 1;
                continue;
            }
            _compositor.Begin(area, item.Alpha);
            continue;
        }
        SDL_Rect clip = Intersection(item.Clip, region);
        if (item.Kind == ItemKind::GroupEnd) {
            _compositor.End();
            continue;
        }
        _drawing.SetClip(_drawing.Shifted(clip));
        DrawItem(item, clip);
    }
}

std::size_t UiRenderer::DrawGroupOverBackdrop(const SDL_Rect& area, std::size_t begin)
{
    std::uint8_t alpha = ToByte(_items[begin].Alpha);
    if (!_multipliesFades || begin + 2 >= _items.size()) {
        return 0;
    }
    std::optional<Rgba> backdrop = BackdropColor(_items[begin + 1], area);
    if (!backdrop || !_compositor.CanBlendBackdrop(area, alpha, *backdrop)) {
        return 0;
    }
    // What the rest of the group touches, and where the group ends.
    SDL_Rect rest = EmptyRect;
    std::size_t end = begin + 2;
    for (int depth = 1; end < _items.size(); ++end) {
        const Item& item = _items[end];
        if (item.Kind == ItemKind::GroupEnd && --depth == 0) {
            break;
        }
        depth += item.Kind == ItemKind::GroupBegin ? 1 : 0;
        if (SDL_Rect touched = Intersection(item.Bounds, area); !IsEmpty(touched)) {
            rest = IsEmpty(rest) ? touched : UnionOf(rest, touched);
        }
    }
    if (end >= _items.size()) {
        return 0;
    }
    _compositor.BlendBackdrop(area, rest, *backdrop, alpha);
    if (!IsEmpty(rest)) {
        DrawRange(rest, begin, end + 1, begin);
    }
    return end + 1;
}

std::optional<Rgba> UiRenderer::BackdropColor(const Item& item, const SDL_Rect& area) const
{
    if (item.Kind != ItemKind::Image || item.AsImage().Texture != nullptr) {
        return std::nullopt;
    }
    const Image& image = *item.AsImage().Source;
    Color color = image.GetColor() * image.StateTint();
    color.A *= item.Alpha;
    Affine2D toScreen = _drawing.Shifted(item.AsImage().Map);
    if (ToByte(color.A) == 0 || image.GetBlendMode() != BlendMode::Normal || !toScreen.IsAxisAligned()) {
        return std::nullopt;
    }
    SDL_Rect covered = Intersection(Intersection(PixelRect(toScreen, item.AsImage().Size), item.Clip), area);
    if (SDL_RectEquals(&covered, &area) != SDL_TRUE) {
        return std::nullopt;
    }
    // As DrawImage takes it: filled unblended when opaque, blended as
    // FillBlended blends it otherwise.
    return Rgba{ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A)};
}

void UiRenderer::DrawItem(const Item& item, const SDL_Rect& clip)
{
    float failed = _compositor.FailedAlpha();
    Item faded;
    const Item* drawn = &item;
    if (failed < 1) {
        faded = item;
        faded.Alpha *= failed;
        drawn = &faded;
    }
    switch (item.Kind) {
    case ItemKind::Background:
        _drawing.FillBackground(item.AsBackground().Color, clip);
        return;
    case ItemKind::Image:
        _drawing.DrawImage(*drawn);
        return;
    case ItemKind::Cover:
        _drawing.DrawCover(*drawn);
        return;
    case ItemKind::Label:
        _drawing.DrawLabel(*drawn);
        return;
    case ItemKind::Light:
        _drawing.DrawLight(*drawn);
        return;
    case ItemKind::GroupBegin:
    case ItemKind::GroupEnd:
        return;
    }
}

// [SECTION] Fading

std::size_t UiRenderer::FindFadeCover() const
{
    if (!_changesOnly || !_target.KeepsPicture() || !Darkening::For(_target.Surface(), 0)) {
        return NoCover;
    }
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const Item& item = _items[i];
        if (item.Kind == ItemKind::Cover && SDL_RectEquals(&item.Bounds, &_canvasArea) == SDL_TRUE) {
            return i;
        }
    }
    return NoCover;
}

void UiRenderer::CaptureFadeLayer(const SDL_Rect& area)
{
    if (IsEmpty(area)) {
        return;
    }
    SDL_RenderFlush(_target.Renderer());
    _fade.Capture(_target.Surface(), area);
}

void UiRenderer::DrawFade()
{
    const Item& cover = _items[_fadeCover];
    // Under the cover: what changed there, drawn and kept in the layer.
    DamageTracker::Merge(_fadeDamage);
    for (const SDL_Rect& region : _fadeDamage) {
        DrawRange(region, 0, _fadeCover);
        CaptureFadeLayer(Intersection(region, _fade.Area()));
    }
    // The cover: the canvas written from the layer, darkened.
    SDL_RenderFlush(_target.Renderer());
    SDL_Surface* surface = _target.Surface();
    std::optional<Darkening> darkening = Darkening::For(surface, SdlDrawing::CoverAlpha(cover));
    _fade.WriteDarkened(surface, *darkening);
    const SDL_Rect& layer = _fade.Area();
    // Over the cover: everything, drawn again within its own bounds.
    _overCover.clear();
    for (std::size_t i = _fadeCover + 1; i < _items.size(); ++i) {
        SDL_Rect area = Intersection(_items[i].Bounds, layer);
        if (_items[i].Kind != ItemKind::GroupEnd && !_items[i].DrawsNothing() && !IsEmpty(area)) {
            _overCover.push_back(area);
        }
    }
    DamageTracker::Merge(_overCover);
    for (const SDL_Rect& region : _overCover) {
        DrawRange(region, _fadeCover + 1, _items.size());
    }
    _regions.assign(1, layer);
}

// [SECTION] Placing

Affine2D UiRenderer::ViewportMap() const
{
    return Affine2D::Translation(_viewport.Offset) * Affine2D::Scaling({_viewport.Scale, _viewport.Scale});
}

void UiRenderer::ReleaseOffscreenPictures()
{
    _compositor.Release();
    _drawing.ReleaseOffscreenPictures();
}

}  // namespace engine
