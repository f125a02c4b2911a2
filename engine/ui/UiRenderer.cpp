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
#include "engine/ui/DisplayListBuilder.h"
#include "engine/ui/GroupCompositor.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/SdlDrawing.h"

namespace engine {

namespace {

// Glyph pages unused for between one and two spans of this many drawn frames are freed.
constexpr std::uint64_t GlyphIdleFrames = 600;
// Damage covering more of the canvas than this is drawn as a full frame.
constexpr double FullRedrawShare = 0.75;
// The largest index value, which no item can have, stands for "no cover in the list".
constexpr std::size_t NoCover = static_cast<std::size_t>(-1);

}  // namespace

UiRenderer::UiRenderer(FrameLoop& loop, RenderTarget& target, FontLibrary& fonts, FrameCapture* capture)
    : _loop(loop)
    , _target(target)
    , _fonts(fonts)
    , _capture(capture)
    , _glyphs(target.Renderer(), fonts, GlyphCache::DefaultCapacity, GlyphCache::PageSizeFor(target.Viewport().Scale))
    , _fade(loop)
    , _drawing(target, _glyphs)
    , _compositor(target, _drawing)
    , _lister(fonts)
{
    _items.reserve(256);
    _previous.reserve(256);
    _stageCallback = _loop.AddStageCallback(FrameStage::Render, [this] { RenderIfNeeded(); });
}

UiRenderer::~UiRenderer()
{
    _loop.RemoveStageCallback(_stageCallback);
}

void UiRenderer::RenderIfNeeded()
{
    std::uint64_t frame = _loop.Time().FrameCount;
    bool captureDue = _capture != nullptr && _capture->IsDue(frame);
    if (!_loop.IsRedrawRequested() && !captureDue) {
        return;
    }
    // Cleared before drawing: requests made while drawing, such as those of NoteFadeLayerUse, must
    // survive into the next frame.
    _loop.ClearRedrawRequest();
    // A capture draws even without a redraw request, and forcing a full frame keeps DrawChanges
    // from returning early because nothing changed.
    if (captureDue) {
        _fullRedrawDue = true;
    }
    // Without changes the last presented picture stands, so neither the capture nor the presented
    // callback runs.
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
    // DrawChanges leaves the drawn rectangles in _regions; after a partial frame only those are
    // handed to the window.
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

// Draws a full frame without presenting it or serving captures.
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
    ListingFrame listing;
    listing.Viewport = _viewport;
    listing.CanvasArea = _canvasArea;
    listing.DarkensCovers = _multipliesFades && _target.Surface() != nullptr;
    listing.Composes = SDL_RenderTargetSupported(_target.Renderer()) == SDL_TRUE;
    listing.Fade = &_fade;
    listing.Now = _loop.Time().UnscaledTime;
    listing.PendingSince = _pendingSince;
    _lister.Build(listing, _items);
    if (ShowsPictureChange()) {
        ++_pictureChangeFrames;
    }
    if (_lister.LeftPending()) {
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
    // Alpha 0 is only a probe of the surface and its format. DrawFade relies on this check when it
    // uses its Darkening without testing it.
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

void UiRenderer::ReleaseOffscreenPictures()
{
    _compositor.Release();
    _drawing.ReleaseOffscreenPictures();
}

}  // namespace engine
