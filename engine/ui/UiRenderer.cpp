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
#include "engine/render/TextureModes.h"
#include "engine/ui/DamageTracker.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/RichTextLabel.h"

namespace engine {

namespace {

Uint8 ToByte(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

bool IsShown(const GameObject& object) { return object.ActiveSelf() && !object.IsDestroyed(); }
bool IsShown(const Component& component) { return component.Enabled() && !component.IsDestroyed(); }

UiRenderer* currentRenderer = nullptr;

std::uint32_t PackColor(Color color)
{
    return (std::uint32_t{ToByte(color.A)} << 24) | (std::uint32_t{ToByte(color.R)} << 16) |
           (std::uint32_t{ToByte(color.G)} << 8) | ToByte(color.B);
}

SDL_BlendMode SdlBlendMode(BlendMode mode, bool opaque)
{
    switch (mode) {
    case BlendMode::Additive:
        return SDL_BLENDMODE_ADD;
    case BlendMode::Multiply:
        return SDL_BLENDMODE_MUL;
    case BlendMode::Normal:
        break;
    }
    return opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}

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
    , _stretched(target.Renderer())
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
    if (_glow != nullptr) {
        SDL_DestroyTexture(_glow);
    }
    for (Layer& layer : _layers) {
        if (layer.Texture != nullptr) {
            SDL_DestroyTexture(layer.Texture);
        }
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
    _stretched.ReleaseStale(_drawnFrames);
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
    _shift = {};
    _drawnItems = static_cast<std::size_t>(std::count_if(_items.begin(), _items.end(), [](const Item& item) {
        return (item.Kind == ItemKind::Image || item.Kind == ItemKind::Cover || item.Kind == ItemKind::Label ||
                item.Kind == ItemKind::Light) &&
               !item.DrawsNothing();
    }));
    _clip = EmptyRect;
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
    item.Content = LabelItem{&label, &layout, label.ContentRevision(), toScreen, size, ToByte(alpha), _viewport.Scale,
                             label.VisibleCharacters()};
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
    item.Content = LightItem{&light, square, {radius * 2, radius * 2}, PackColor(light.LightColor()), strength};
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

// [SECTION] Damage

// [SECTION] Drawing the list

SDL_Rect UiRenderer::Shifted(SDL_Rect rect) const
{
    rect.x += static_cast<int>(_shift.X);
    rect.y += static_cast<int>(_shift.Y);
    return rect;
}

void UiRenderer::SetClip(const SDL_Rect& clip)
{
    if (SDL_RectEquals(&clip, &_clip) != SDL_TRUE) {
        _clip = clip;
        SDL_RenderSetClipRect(_target.Renderer(), &_clip);
    }
}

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
            BeginComposite(area, item.Alpha);
            continue;
        }
        SDL_Rect clip = Intersection(item.Clip, region);
        if (item.Kind == ItemKind::GroupEnd) {
            EndComposite();
            continue;
        }
        SetClip(Shifted(clip));
        DrawItem(item, clip);
    }
}

std::size_t UiRenderer::DrawGroupOverBackdrop(const SDL_Rect& area, std::size_t begin)
{
    SDL_Renderer* renderer = _target.Renderer();
    const Item& group = _items[begin];
    std::uint8_t alpha = ToByte(group.Alpha);
    if (!_multipliesFades || alpha == 255 || !_composites.empty() || SDL_GetRenderTarget(renderer) != nullptr) {
        return 0;
    }
    std::optional<PixelRows> canvas = SurfaceRows(_target.Surface());
    SDL_Rect inside = canvas ? Intersection(area, {0, 0, canvas->Width, canvas->Height}) : EmptyRect;
    if (!canvas || begin + 2 >= _items.size() || IsEmpty(area) || SDL_RectEquals(&inside, &area) != SDL_TRUE) {
        return 0;
    }
    std::optional<Rgba> backdrop = BackdropColor(_items[begin + 1], area);
    std::optional<Darkening> translucent =
        backdrop && backdrop->A < 255
            ? Darkening::For(_target.Surface(), backdrop->A, backdrop->R, backdrop->G, backdrop->B)
            : std::nullopt;
    if (!backdrop || (backdrop->A < 255 && !translucent)) {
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
    SDL_RenderFlush(renderer);
    // An opaque box: its pixels as its fill writes them. A translucent one:
    // what lies under it with the box blended over, row by row, as the
    // composed group would hold them.
    _backdropRow.assign(static_cast<std::size_t>(area.w),
                        SDL_MapRGBA(_target.Surface()->format, backdrop->R, backdrop->G, backdrop->B, 255));
    auto blend = [&](const SDL_Rect& band) {
        if (IsEmpty(band)) {
            return;
        }
        for (int y = band.y; y < band.y + band.h; ++y) {
            std::uint32_t* row = canvas->Row(y) + band.x;
            if (translucent) {
                translucent->Row(row, _backdropRow.data(), band.w);
            }
            BlendRow(_backdropRow.data(), row, row, band.w, alpha, canvas->HasAlpha, canvas->HasAlpha);
        }
    };
    if (IsEmpty(rest)) {
        blend(area);
        return end + 1;
    }
    int restRight = rest.x + rest.w;
    int restBottom = rest.y + rest.h;
    blend({area.x, area.y, area.w, rest.y - area.y});
    blend({area.x, restBottom, area.w, area.y + area.h - restBottom});
    blend({area.x, rest.y, rest.x - area.x, rest.h});
    blend({restRight, rest.y, area.x + area.w - restRight, rest.h});
    DrawRange(rest, begin, end + 1, begin);
    return end + 1;
}

std::optional<UiRenderer::Rgba> UiRenderer::BackdropColor(const Item& item, const SDL_Rect& area) const
{
    if (item.Kind != ItemKind::Image || item.AsImage().Texture != nullptr) {
        return std::nullopt;
    }
    const Image& image = *item.AsImage().Source;
    Color color = image.GetColor() * image.StateTint();
    color.A *= item.Alpha;
    Affine2D toScreen = Shifted(item.AsImage().Map);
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

float UiRenderer::FailedAlpha(std::size_t depth) const
{
    float alpha = 1;
    for (std::size_t i = 0; i < depth && i < _composites.size(); ++i) {
        if (_composites[i].Failed) {
            alpha *= _composites[i].Alpha;
        }
    }
    return alpha;
}

void UiRenderer::DrawItem(const Item& item, const SDL_Rect& clip)
{
    SDL_Renderer* renderer = _target.Renderer();
    float failed = FailedAlpha(_composites.size());
    Item faded;
    const Item* drawn = &item;
    if (failed < 1) {
        faded = item;
        faded.Alpha *= failed;
        drawn = &faded;
    }
    switch (item.Kind) {
    case ItemKind::Background: {
        Uint32 color = item.AsBackground().Color;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, 255);
        SDL_Rect area = Shifted(clip);
        SDL_RenderFillRect(renderer, &area);
        return;
    }
    case ItemKind::Image:
        DrawImage(*drawn);
        return;
    case ItemKind::Cover:
        DrawCover(*drawn);
        return;
    case ItemKind::Label:
        DrawLabel(*drawn);
        return;
    case ItemKind::Light:
        DrawLight(*drawn);
        return;
    case ItemKind::GroupBegin:
    case ItemKind::GroupEnd:
        return;
    }
}

void UiRenderer::BeginComposite(const SDL_Rect& region, float alpha)
{
    SDL_Renderer* renderer = _target.Renderer();
    Composite composite{SDL_GetRenderTarget(renderer), region, _shift, alpha, true};
    std::size_t depth = _composites.size();
    if (_layers.size() <= depth) {
        _layers.emplace_back();
    }
    PixelSize output = _target.OutputSize();
    Layer& layer = _layers[depth];
    std::optional<PixelRows> canvas = composite.Previous == nullptr ? SurfaceRows(_target.Surface()) : std::nullopt;
    SDL_Rect under = canvas ? Intersection(region, {0, 0, canvas->Width, canvas->Height}) : EmptyRect;
    std::size_t underCount = static_cast<std::size_t>(std::max(under.w, 0)) * static_cast<std::size_t>(std::max(under.h, 0));
    if (canvas && !IsEmpty(region) && ToByte(alpha * FailedAlpha(depth)) == 255) {
        // Drawn as it is (a group just short of opaque): nothing kept aside.
        composite.Region = under;
        composite.Failed = false;
        composite.Direct = true;
        _composites.push_back(composite);
        return;
    }
    if (canvas && !IsEmpty(region) && layer.UnderCapacity < underCount) {
        layer.Under.reset();
        layer.Under = AllocatePixelPages(underCount);
        layer.UnderCapacity = layer.Under != nullptr ? underCount : 0;
    }
    if (canvas && !IsEmpty(region) && layer.UnderCapacity >= underCount) {
        // Drawn straight onto the software target, what lay there kept
        // aside: EndComposite blends the contents over it at the group's
        // alpha, as blending a layer that started as a copy of it would.
        SDL_RenderFlush(renderer);
        SDL_Rect area = under;
        for (int y = 0; y < area.h; ++y) {
            std::memcpy(layer.Under.get() + static_cast<std::ptrdiff_t>(y) * area.w, canvas->Row(area.y + y) + area.x,
                        static_cast<std::size_t>(area.w) * sizeof(std::uint32_t));
        }
        composite.Region = area;
        composite.Failed = false;
        composite.Direct = true;
        _composites.push_back(composite);
        return;
    }
    if (layer.Texture == nullptr || layer.Size != output) {
        if (layer.Texture != nullptr) {
            SDL_DestroyTexture(layer.Texture);
        }
        layer.Texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, output.Width,
                                          output.Height);
        layer.Size = output;
    }
    // The picture starts as a copy of what lies behind it, so it is opaque
    // and blending it back at the group's alpha is exact.
    SDL_Rect shifted = Shifted(region);
    _readback.resize(static_cast<std::size_t>(std::max(region.w, 0)) * static_cast<std::size_t>(std::max(region.h, 0)));
    if (layer.Texture != nullptr && !IsEmpty(region) &&
        SDL_RenderReadPixels(renderer, &shifted, SDL_PIXELFORMAT_ARGB8888, _readback.data(), region.w * 4) == 0) {
        SDL_Rect area{0, 0, region.w, region.h};
        SDL_UpdateTexture(layer.Texture, &area, _readback.data(), region.w * 4);
        SDL_SetRenderTarget(renderer, layer.Texture);
        composite.Failed = false;
        _shift = Vector2{-static_cast<float>(region.x), -static_cast<float>(region.y)};
        _clip = EmptyRect;
    }
    // Failed: the group's contents are drawn straight, each at its alpha.
    _composites.push_back(composite);
}

void UiRenderer::EndComposite()
{
    if (_composites.empty()) {
        return;
    }
    Composite composite = _composites.back();
    _composites.pop_back();
    if (composite.Failed) {
        return;
    }
    SDL_Renderer* renderer = _target.Renderer();
    if (composite.Direct) {
        auto alpha = ToByte(composite.Alpha * FailedAlpha(_composites.size()));
        std::optional<PixelRows> canvas = SurfaceRows(_target.Surface());
        if (alpha == 255 || !canvas) {
            return;  // the contents as drawn
        }
        SDL_RenderFlush(renderer);
        const std::uint32_t* under = _layers[_composites.size()].Under.get();
        const SDL_Rect& area = composite.Region;
        for (int y = 0; y < area.h; ++y) {
            std::uint32_t* row = canvas->Row(area.y + y) + area.x;
            BlendRow(row, under + static_cast<std::ptrdiff_t>(y) * area.w, row, area.w, alpha, canvas->HasAlpha,
                     canvas->HasAlpha);
        }
        return;
    }
    SDL_Texture* picture = _layers[_composites.size()].Texture;
    SDL_SetRenderTarget(renderer, composite.Previous);
    _shift = composite.Shift;
    _clip = EmptyRect;
    SDL_Rect region = Shifted(composite.Region);
    SetClip(region);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture, ToByte(composite.Alpha * FailedAlpha(_composites.size())));
    SDL_Rect area{0, 0, composite.Region.w, composite.Region.h};
    SDL_RenderCopy(renderer, picture, &area, &region);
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
    std::optional<Darkening> darkening = Darkening::For(surface, CoverAlpha(cover));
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

// [SECTION] Drawing one thing

Affine2D UiRenderer::ViewportMap() const
{
    return Affine2D::Translation(_viewport.Offset) * Affine2D::Scaling({_viewport.Scale, _viewport.Scale});
}

void UiRenderer::DrawCopy(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to)
{
    SDL_Renderer* renderer = _target.Renderer();
    if (IsEmpty(to) || IsEmpty(from) || !SDL_HasIntersection(&to, &_clip)) {
        return;
    }
    // SDL stretches a picture cut by the clip from a source rectangle it
    // rounds to the cut, so the cut would change which pixels are sampled.
    bool stretched = to.w != from.w || to.h != from.h;
    if (BlendOnSurface(texture, from, to, stretched)) {
        return;
    }
    if (!stretched || Contains(_clip, to) || !_target.KeepsPicture()) {
        SDL_RenderCopy(renderer, texture, &from, &to);
        return;
    }
    SDL_Rect visible = Intersection(to, _clip);
    SDL_Rect shown{visible.x - to.x, visible.y - to.y, visible.w, visible.h};
    // The whole picture at its drawn size, so the copy is found again
    // wherever it is drawn and whatever cuts it (a line typing over a
    // portrait, a portrait hopping); only the part shown of one drawn
    // larger than the target.
    PixelSize output = _target.OutputSize();
    bool whole = Area(to) <= static_cast<long long>(output.Width) * output.Height;
    SDL_Rect part = whole ? SDL_Rect{0, 0, to.w, to.h} : shown;
    SDL_Texture* copy = StretchedPart(texture, from, to, part);
    if (copy == nullptr) {
        SDL_RenderCopy(renderer, texture, &from, &to);
        return;
    }
    TextureModes::Of(texture).ApplyTo(copy);
    SDL_Rect source = whole ? shown : SDL_Rect{0, 0, part.w, part.h};
    SDL_RenderCopy(renderer, copy, &source, &visible);
}

bool UiRenderer::FillBlended(const SDL_Rect& rect, Color color)
{
    // SDL blends a translucent rectangle (a text window) one pixel at a
    // time, dividing each channel: the same arithmetic, four at a time.
    SDL_Renderer* renderer = _target.Renderer();
    if (!_multipliesFades || SDL_GetRenderTarget(renderer) != nullptr || _target.Surface() == nullptr) {
        return false;
    }
    SDL_Rect area = Intersection(rect, _clip);
    if (IsEmpty(area)) {
        return true;
    }
    SDL_RenderFlush(renderer);
    return DarkenArea(_target.Surface(), area, ToByte(color.A), ToByte(color.R), ToByte(color.G), ToByte(color.B));
}

bool UiRenderer::BlendOnSurface(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to, bool stretched)
{
    // What SDL's software renderer would blend one pixel at a time in C (a
    // picture stretched, or tinted: a portrait cross-fading), blended here
    // into the target's pixels; an untinted picture at its own size SDL
    // blends fast itself.
    TextureModes modes = TextureModes::Of(texture);
    Tint tint{modes.R, modes.G, modes.B, modes.A};
    if (modes.Blend != SDL_BLENDMODE_BLEND || (!stretched && !tint.Colors() && tint.A == 255) ||
        SDL_GetRenderTarget(_target.Renderer()) != nullptr) {
        return false;
    }
    std::optional<PixelRows> canvas = SurfaceRows(_target.Surface());
    std::optional<PixelRows> picture = canvas ? TextureRows(texture) : std::nullopt;
    if (!picture) {
        return false;
    }
    SDL_RenderFlush(_target.Renderer());
    BlendPicture(*canvas, _clip, *picture, from, to, tint, _blendRow);
    return true;
}

SDL_Texture* UiRenderer::StretchedPart(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to,
                                       const SDL_Rect& part)
{
    PixelSize size{to.w, to.h};
    if (SDL_Texture* kept = _stretched.Find(texture, from, size, part, _drawnFrames)) {
        return kept;
    }
    SDL_Texture* made = _stretched.Make(texture, from, size, part, _drawnFrames);
    if (made != nullptr) {
        SDL_Rect clip = _clip;
        _clip = EmptyRect;
        SetClip(clip);
    }
    return made;
}

void UiRenderer::ReleaseOffscreenPictures()
{
    for (Layer& layer : _layers) {
        if (layer.Texture != nullptr) {
            SDL_DestroyTexture(layer.Texture);
        }
    }
    _layers.clear();
    std::vector<std::uint32_t>().swap(_readback);
    std::vector<std::uint32_t>().swap(_blendRow);
    _stretched.Clear();
}

void UiRenderer::DrawQuad(SDL_Texture* texture, const Affine2D& toScreen, Vector2 size, Color color)
{
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_Color tint{ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A)};
    const Vector2 corners[4] = {toScreen.Apply({0, 0}), toScreen.Apply({size.X, 0}), toScreen.Apply(size),
                                toScreen.Apply({0, size.Y})};
    const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        vertices[i] = SDL_Vertex{{corners[i].X, corners[i].Y}, tint, uv[i]};
    }
    SDL_RenderGeometry(_target.Renderer(), texture, vertices, 4, indices, 6);
}

void UiRenderer::DrawImage(const Item& item)
{
    const Image& image = *item.AsImage().Source;
    SDL_Renderer* renderer = _target.Renderer();
    Color color = image.GetColor() * image.StateTint();
    color.A *= item.Alpha;
    if (ToByte(color.A) == 0) {
        return;
    }
    Affine2D toScreen = Shifted(item.AsImage().Map);
    Vector2 size = item.AsImage().Size;
    bool upright = toScreen.IsAxisAligned();
    bool opaque = ToByte(color.A) == 255;
    if (SDL_Texture* texture = item.AsImage().Texture) {
        const Sprite& sprite = *image.GetSprite();
        SDL_SetTextureBlendMode(texture, SdlBlendMode(image.GetBlendMode(), sprite.IsOpaque && opaque));
        if (!image.GetSliceBorder().IsEmpty()) {
            DrawSlices(image, toScreen, size, color);
        } else if (upright) {
            SDL_SetTextureColorMod(texture, ToByte(color.R), ToByte(color.G), ToByte(color.B));
            SDL_SetTextureAlphaMod(texture, ToByte(color.A));
            DrawCopy(texture, {0, 0, sprite.TexturePixelWidth(), sprite.TexturePixelHeight()}, PixelRect(toScreen, size));
        } else if (!_target.KeepsPicture() || !DrawTurned(texture, sprite, toScreen, size, color)) {
            // Geometry takes its tint from the vertices.
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
            DrawQuad(texture, toScreen, size, color);
        }
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SdlBlendMode(image.GetBlendMode(), opaque));
    if (upright) {
        SDL_Rect rect = PixelRect(toScreen, size);
        if (!opaque && image.GetBlendMode() == BlendMode::Normal && FillBlended(rect, color)) {
            return;
        }
        SDL_SetRenderDrawColor(renderer, ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A));
        SDL_RenderFillRect(renderer, &rect);
    } else {
        DrawQuad(nullptr, toScreen, size, color);
    }
}

bool UiRenderer::DrawTurned(SDL_Texture* texture, const Sprite& sprite, const Affine2D& toScreen, Vector2 size,
                            Color color)
{
    // A turn and a scale (no shear, no mirror): SDL's software renderer
    // turns the whole picture first and then copies it, so the clip does
    // not change what is drawn (its triangles would, and can read past the
    // picture when cut).
    float across = toScreen.A * toScreen.C + toScreen.B * toScreen.D;
    float scaleX = std::hypot(toScreen.A, toScreen.B);
    float scaleY = std::hypot(toScreen.C, toScreen.D);
    if (toScreen.Determinant() <= 0 || std::fabs(across) > 1e-3f * scaleX * scaleY) {
        return false;
    }
    Vector2 center = toScreen.Apply(size * 0.5f);
    float width = size.X * scaleX;
    float height = size.Y * scaleY;
    SDL_Rect destination = PixelRect(Affine2D::Translation({center.X - width / 2, center.Y - height / 2}), {width, height});
    double degrees = std::atan2(toScreen.B, toScreen.A) * 180.0 / 3.14159265358979;
    SDL_SetTextureColorMod(texture, ToByte(color.R), ToByte(color.G), ToByte(color.B));
    SDL_SetTextureAlphaMod(texture, ToByte(color.A));
    SDL_Rect from{0, 0, sprite.TexturePixelWidth(), sprite.TexturePixelHeight()};
    return SDL_RenderCopyEx(_target.Renderer(), texture, &from, &destination, degrees, nullptr, SDL_FLIP_NONE) == 0;
}

Uint8 UiRenderer::CoverAlpha(const Item& item)
{
    const Image& image = *item.AsImage().Source;
    Color color = image.GetColor() * image.StateTint();
    return ToByte(color.A * item.Alpha);
}

void UiRenderer::DrawCover(const Item& item)
{
    Uint8 alpha = CoverAlpha(item);
    SDL_Rect area = Intersection(Shifted(item.Bounds), _clip);
    if (IsEmpty(area) || alpha == 0) {
        return;
    }
    SDL_Renderer* renderer = _target.Renderer();
    SDL_RenderFlush(renderer);
    if (!DarkenArea(_target.Surface(), area, alpha)) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, alpha);
        SDL_RenderFillRect(renderer, &area);
    }
}

void UiRenderer::DrawSlices(const Image& image, const Affine2D& toScreen, Vector2 size, Color color)
{
    const Sprite& sprite = *image.GetSprite();
    const SliceBorder& border = image.GetSliceBorder();
    float scale = image.BorderScale();
    // The border in the image's rectangle, shrunk evenly when the
    // rectangle is smaller than the two borders together.
    float left = border.Left * scale, right = border.Right * scale;
    float top = border.Top * scale, bottom = border.Bottom * scale;
    if (left + right > size.X && left + right > 0) {
        float shrink = size.X / (left + right);
        left *= shrink;
        right *= shrink;
    }
    if (top + bottom > size.Y && top + bottom > 0) {
        float shrink = size.Y / (top + bottom);
        top *= shrink;
        bottom *= shrink;
    }
    const float xs[4] = {0, left, size.X - right, size.X};
    const float ys[4] = {0, top, size.Y - bottom, size.Y};
    auto width = static_cast<float>(sprite.Width);
    auto height = static_cast<float>(sprite.Height);
    if (toScreen.IsAxisAligned()) {
        // Nine copies at whole pixels, edges shared, so the cells meet; the
        // border in texture pixels.
        int textureWidth = sprite.TexturePixelWidth();
        int textureHeight = sprite.TexturePixelHeight();
        float across = static_cast<float>(textureWidth) / width;
        float down = static_cast<float>(textureHeight) / height;
        const int us[4] = {0, static_cast<int>(std::lround(border.Left * across)),
                           textureWidth - static_cast<int>(std::lround(border.Right * across)), textureWidth};
        const int vs[4] = {0, static_cast<int>(std::lround(border.Top * down)),
                           textureHeight - static_cast<int>(std::lround(border.Bottom * down)), textureHeight};
        int px[4];
        int py[4];
        for (int i = 0; i < 4; ++i) {
            px[i] = static_cast<int>(std::lround(toScreen.Tx + xs[i] * toScreen.A));
            py[i] = static_cast<int>(std::lround(toScreen.Ty + ys[i] * toScreen.D));
        }
        SDL_SetTextureColorMod(sprite.Texture, ToByte(color.R), ToByte(color.G), ToByte(color.B));
        SDL_SetTextureAlphaMod(sprite.Texture, ToByte(color.A));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                if (row == 1 && column == 1 && !image.FillsCenter()) {
                    continue;
                }
                DrawCopy(sprite.Texture, {us[column], vs[row], us[column + 1] - us[column], vs[row + 1] - vs[row]},
                         {px[column], py[row], px[column + 1] - px[column], py[row + 1] - py[row]});
            }
        }
        return;
    }
    const float us[4] = {0, border.Left / width, 1 - border.Right / width, 1};
    const float vs[4] = {0, border.Top / height, 1 - border.Bottom / height, 1};
    // One geometry call for the nine cells: sixteen corners, two
    // triangles per cell.
    SDL_Color tint{ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A)};
    SDL_Vertex vertices[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            Vector2 corner = toScreen.Apply({xs[column], ys[row]});
            vertices[row * 4 + column] = SDL_Vertex{{corner.X, corner.Y}, tint, {us[column], vs[row]}};
        }
    }
    int indices[54];
    int count = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            bool empty = xs[column + 1] <= xs[column] || ys[row + 1] <= ys[row];
            if (empty || (row == 1 && column == 1 && !image.FillsCenter())) {
                continue;
            }
            int corner = row * 4 + column;
            for (int index : {corner, corner + 1, corner + 5, corner, corner + 5, corner + 4}) {
                indices[count++] = index;
            }
        }
    }
    SDL_SetTextureColorMod(sprite.Texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(sprite.Texture, 255);
    SDL_RenderGeometry(_target.Renderer(), sprite.Texture, vertices, 16, indices, count);
}

void UiRenderer::DrawLabel(const Item& item)
{
    RichTextLabel& label = *item.AsLabel().Source;
    DrawTextLayout(_target.Renderer(), _glyphs, *item.AsLabel().Layout, Shifted(item.AsLabel().Map), label.VisibleCharacters(),
                   label.CharacterColorList(), item.Alpha);
}

SDL_Texture* UiRenderer::GlowTexture()
{
    if (_glow != nullptr) {
        return _glow;
    }
    constexpr int size = 128;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float dx = (static_cast<float>(x) + 0.5f) / (size / 2.0f) - 1;
            float dy = (static_cast<float>(y) + 0.5f) / (size / 2.0f) - 1;
            float falloff = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
            std::uint32_t alpha = ToByte(falloff * falloff);
            pixels[y * (surface->pitch / 4) + x] = (alpha << 24) | 0xFFFFFF;
        }
    }
    _glow = SDL_CreateTextureFromSurface(_target.Renderer(), surface);
    SDL_FreeSurface(surface);
    if (_glow != nullptr) {
        SDL_SetTextureBlendMode(_glow, SDL_BLENDMODE_ADD);
    }
    return _glow;
}

void UiRenderer::DrawLight(const Item& item)
{
    const Light2D& light = *item.AsLight().Source;
    float strength = light.Intensity() * item.Alpha * light.LightColor().A;
    SDL_Texture* glow = GlowTexture();
    if (glow == nullptr || strength <= 0) {
        return;
    }
    SDL_Rect destination = PixelRect(Shifted(item.AsLight().Map), item.AsLight().Size);
    Color color = light.LightColor();
    SDL_SetTextureColorMod(glow, ToByte(color.R), ToByte(color.G), ToByte(color.B));
    // Additive passes: an intensity of 2.5 is two full passes and a half one.
    for (int pass = 0; pass < 4 && strength > 0; ++pass) {
        SDL_SetTextureAlphaMod(glow, ToByte(std::min(1.0f, strength)));
        DrawCopy(glow, {0, 0, 128, 128}, destination);
        strength -= 1;
    }
}

}  // namespace engine
