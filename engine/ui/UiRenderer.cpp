#include "engine/ui/UiRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/render/FrameCapture.h"
#include "engine/render/Sprite.h"
#include "engine/ui/RichTextLabel.h"

namespace engine {

namespace {

Uint8 ToByte(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

bool IsShown(const GameObject& object) { return object.ActiveSelf() && !object.IsDestroyed(); }
bool IsShown(const Component& component) { return component.Enabled() && !component.IsDestroyed(); }

// [SECTION] Picking

Image* PickInObject(const GameObject& object, const UiFrame& parent, Vector2 point)
{
    if (!IsShown(object)) {
        return nullptr;
    }
    if (auto* group = object.GetComponent<CanvasGroup>(); group != nullptr && IsShown(*group) && !group->PassesClicks()) {
        return nullptr;
    }
    auto* transform = object.GetComponent<RectTransform>();
    UiFrame frame = transform != nullptr ? transform->ComputeFrame(parent) : parent;
    if (auto* mask = object.GetComponent<RectMask>(); mask != nullptr && IsShown(*mask) && !frame.Contains(point)) {
        return nullptr;
    }
    const auto& children = object.Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (Image* hit = PickInObject(**child, frame, point)) {
            return hit;
        }
    }
    auto* image = object.GetComponent<Image>();
    if (image != nullptr && IsShown(*image) && image->ReceivesClicks() == ClickReceiving::Receives &&
        frame.Contains(point)) {
        return image;
    }
    return nullptr;
}

}  // namespace

Image* PickClickTarget(Vector2 canvasPoint)
{
    static std::vector<Canvas*> canvases;
    Canvas::CollectInDrawOrder(canvases);
    for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
        if (Image* hit = PickInObject((*canvas)->Object(), UiFrame::Root(), canvasPoint)) {
            return hit;
        }
    }
    return nullptr;
}

// [SECTION] Drawing

namespace {
UiRenderer* currentRenderer = nullptr;
}  // namespace

UiRenderer* UiRenderer::TryCurrent() { return currentRenderer; }

UiRenderer::UiRenderer(FrameLoop& loop, RenderTarget& target, FontLibrary& fonts, FrameCapture* capture)
    : _loop(loop)
    , _target(target)
    , _fonts(fonts)
    , _capture(capture)
    , _glyphs(target.Renderer(), fonts)
{
    _canvases.reserve(32);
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
    DrawFrame();
    if (_capture != nullptr) {
        _capture->CaptureDrawn(frame);
        if (_capture->PendingCount() > 0) {
            // Requests made during this frame are served by the next one.
            _loop.RequestRedraw();
        }
    }
    _target.Present();
    if (_presented) {
        _presented();
    }
}

void UiRenderer::DrawFrame()
{
    SDL_Renderer* renderer = _target.Renderer();
    _viewport = _target.Viewport();
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    SDL_Rect canvasArea{_viewport.Left(), _viewport.Top(), _viewport.Right() - _viewport.Left(),
                        _viewport.Bottom() - _viewport.Top()};
    SDL_RenderSetClipRect(renderer, &canvasArea);
    Color background = Color::Black();
    if (Camera* main = Camera::Main()) {
        background = main->BackgroundColor();
    }
    SDL_SetRenderDrawColor(renderer, ToByte(background.R), ToByte(background.G), ToByte(background.B), 255);
    SDL_RenderFillRect(renderer, &canvasArea);

    _clip = canvasArea;
    _shift = {};
    _drawnItems = 0;
    Canvas::CollectInDrawOrder(_canvases);
    for (Canvas* canvas : _canvases) {
        DrawObject(canvas->Object(), UiFrame::Root(), 1);
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    ++_drawnFrames;
}

void UiRenderer::DrawObject(const GameObject& object, const UiFrame& parent, float alpha)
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
    SDL_Rect outerClip = _clip;
    if (auto* mask = object.GetComponent<RectMask>(); mask != nullptr && IsShown(*mask)) {
        SDL_Rect bounds = ScreenBounds(ViewportMap() * frame.LocalToCanvas, frame.Size);
        SDL_Rect clip;
        if (SDL_IntersectRect(&outerClip, &bounds, &clip) == SDL_FALSE) {
            return;  // Nothing under the mask can show.
        }
        _clip = clip;
        SDL_RenderSetClipRect(_target.Renderer(), &_clip);
    }
    if (composites && groupAlpha < 1 && CountDrawables(object, 2) >= 2 && BeginComposite()) {
        DrawContents(object, frame, 1);
        EndComposite(alpha * groupAlpha);
    } else {
        DrawContents(object, frame, alpha * groupAlpha);
    }
    if (!SDL_RectEquals(&outerClip, &_clip)) {
        _clip = outerClip;
        SDL_RenderSetClipRect(_target.Renderer(), &_clip);
    }
}

void UiRenderer::DrawContents(const GameObject& object, const UiFrame& frame, float alpha)
{
    Affine2D toScreen = ViewportMap() * frame.LocalToCanvas;
    for (const auto& component : object.Components()) {
        if (!IsShown(*component)) {
            continue;
        }
        if (auto* image = dynamic_cast<const Image*>(component.get())) {
            DrawImage(*image, toScreen, frame.Size, alpha);
        } else if (auto* label = dynamic_cast<RichTextLabel*>(component.get())) {
            DrawLabel(*label, toScreen, frame.Size, alpha);
        } else if (auto* light = dynamic_cast<const Light2D*>(component.get())) {
            DrawLight(*light, toScreen, frame.Size, alpha);
        }
    }
    for (const auto& child : object.Children()) {
        DrawObject(*child, frame, alpha);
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

bool UiRenderer::BeginComposite()
{
    SDL_Renderer* renderer = _target.Renderer();
    SDL_Rect region = _clip;
    if (region.w <= 0 || region.h <= 0 || SDL_RenderTargetSupported(renderer) == SDL_FALSE) {
        return false;
    }
    std::size_t depth = _composites.size();
    if (_layers.size() <= depth) {
        _layers.emplace_back();
    }
    PixelSize output = _target.OutputSize();
    Layer& layer = _layers[depth];
    if (layer.Texture == nullptr || layer.Size != output) {
        if (layer.Texture != nullptr) {
            SDL_DestroyTexture(layer.Texture);
        }
        layer.Texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, output.Width,
                                          output.Height);
        layer.Size = output;
        if (layer.Texture == nullptr) {
            return false;
        }
    }
    // The picture starts as a copy of what lies behind it, so it is opaque
    // and blending it back at the group's alpha is exact.
    _readback.resize(static_cast<std::size_t>(region.w) * region.h);
    if (SDL_RenderReadPixels(renderer, &region, SDL_PIXELFORMAT_ARGB8888, _readback.data(), region.w * 4) != 0) {
        return false;
    }
    SDL_Rect area{0, 0, region.w, region.h};
    SDL_UpdateTexture(layer.Texture, &area, _readback.data(), region.w * 4);
    _composites.push_back({SDL_GetRenderTarget(renderer), region, _shift});
    SDL_SetRenderTarget(renderer, layer.Texture);
    _shift = _shift - Vector2{static_cast<float>(region.x), static_cast<float>(region.y)};
    _clip = area;
    SDL_RenderSetClipRect(renderer, &_clip);
    return true;
}

void UiRenderer::EndComposite(float alpha)
{
    SDL_Renderer* renderer = _target.Renderer();
    Composite composite = _composites.back();
    _composites.pop_back();
    SDL_Texture* picture = _layers[_composites.size()].Texture;
    SDL_SetRenderTarget(renderer, composite.Previous);
    _shift = composite.Shift;
    _clip = composite.Region;
    SDL_RenderSetClipRect(renderer, &_clip);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture, ToByte(alpha));
    SDL_Rect area{0, 0, composite.Region.w, composite.Region.h};
    SDL_RenderCopy(renderer, picture, &area, &composite.Region);
}

SDL_Rect UiRenderer::ScreenBounds(const Affine2D& toScreen, Vector2 size)
{
    CanvasRect bounds = UiFrame{toScreen, size}.Bounds();
    int left = static_cast<int>(std::floor(bounds.X));
    int top = static_cast<int>(std::floor(bounds.Y));
    int right = static_cast<int>(std::ceil(bounds.X + bounds.Width));
    int bottom = static_cast<int>(std::ceil(bounds.Y + bounds.Height));
    return {left, top, right - left, bottom - top};
}

bool UiRenderer::IsOnScreen(const Affine2D& toScreen, Vector2 size) const
{
    SDL_Rect bounds = ScreenBounds(toScreen, size);
    return SDL_HasIntersection(&bounds, &_clip) == SDL_TRUE;
}

Affine2D UiRenderer::ViewportMap() const
{
    return Affine2D::Translation(_viewport.Offset + _shift) * Affine2D::Scaling({_viewport.Scale, _viewport.Scale});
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

namespace {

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

}  // namespace

void UiRenderer::DrawImage(const Image& image, const Affine2D& toScreen, Vector2 size, float alpha)
{
    SDL_Renderer* renderer = _target.Renderer();
    Color color = image.GetColor() * image.StateTint();
    color.A *= alpha;
    if (color.A <= 0 || !IsOnScreen(toScreen, size)) {
        return;
    }
    ++_drawnItems;
    bool upright = toScreen.IsAxisAligned();
    SDL_FRect destination{toScreen.Tx, toScreen.Ty, size.X * toScreen.A, size.Y * toScreen.D};
    if (const Sprite* sprite = image.GetSprite(); sprite != nullptr && EnsureTexture(*sprite) != nullptr) {
        SDL_SetTextureBlendMode(sprite->Texture, SdlBlendMode(image.GetBlendMode(), sprite->IsOpaque && color.A >= 1));
        if (!image.GetSliceBorder().IsEmpty()) {
            DrawSlices(image, toScreen, size, color);
        } else if (upright) {
            SDL_SetTextureColorMod(sprite->Texture, ToByte(color.R), ToByte(color.G), ToByte(color.B));
            SDL_SetTextureAlphaMod(sprite->Texture, ToByte(color.A));
            SDL_RenderCopyF(renderer, sprite->Texture, nullptr, &destination);
        } else {
            // Geometry takes its tint from the vertices.
            SDL_SetTextureColorMod(sprite->Texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(sprite->Texture, 255);
            DrawQuad(sprite->Texture, toScreen, size, color);
        }
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SdlBlendMode(image.GetBlendMode(), color.A >= 1));
    if (upright) {
        SDL_SetRenderDrawColor(renderer, ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A));
        SDL_RenderFillRectF(renderer, &destination);
    } else {
        DrawQuad(nullptr, toScreen, size, color);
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

void UiRenderer::DrawLabel(RichTextLabel& label, const Affine2D& toScreen, Vector2 size, float alpha)
{
    if (label.Text().empty() || label.VisibleCharacters() == 0) {
        return;
    }
    // Laid out in the label's own, unscaled rectangle: a scaled label
    // magnifies its lines instead of wrapping them again.
    const TextLayout& layout = label.LayoutFor(_fonts, size.X, size.Y, _viewport.Scale);
    // Text may run past its box (taller than it, a hanging full stop): cull
    // on the box and the lines together, with half a line of room all round
    // for accents, descenders and slanted glyphs.
    float left = 0, top = 0, right = size.X, bottom = size.Y, slack = 0;
    for (const TextLine& line : layout.Lines) {
        left = std::min(left, line.X);
        right = std::max(right, line.X + line.Width);
        top = std::min(top, line.Top);
        bottom = std::max(bottom, line.Top + line.Height);
        slack = std::max(slack, line.Height * 0.5f);
    }
    if (!IsOnScreen(toScreen * Affine2D::Translation({left - slack, top - slack}),
                    {right - left + 2 * slack, bottom - top + 2 * slack})) {
        return;
    }
    ++_drawnItems;
    DrawTextLayout(_target.Renderer(), _glyphs, layout, toScreen, label.VisibleCharacters(),
                   label.CharacterColorList(), alpha);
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

void UiRenderer::DrawLight(const Light2D& light, const Affine2D& toScreen, Vector2 size, float alpha)
{
    float strength = light.Intensity() * alpha * light.LightColor().A;
    SDL_Texture* glow = strength > 0 && light.Radius() > 0 ? GlowTexture() : nullptr;
    if (glow == nullptr) {
        return;
    }
    Vector2 center = toScreen.Apply(size * 0.5f);
    float radius = light.Radius() * toScreen.UniformScale();
    SDL_FRect destination{center.X - radius, center.Y - radius, radius * 2, radius * 2};
    if (!IsOnScreen(Affine2D::Translation({destination.x, destination.y}), {destination.w, destination.h})) {
        return;
    }
    ++_drawnItems;
    Color color = light.LightColor();
    SDL_SetTextureColorMod(glow, ToByte(color.R), ToByte(color.G), ToByte(color.B));
    // Additive passes: an intensity of 2.5 is two full passes and a half one.
    for (int pass = 0; pass < 4 && strength > 0; ++pass) {
        SDL_SetTextureAlphaMod(glow, ToByte(std::min(1.0f, strength)));
        SDL_RenderCopyF(_target.Renderer(), glow, nullptr, &destination);
        strength -= 1;
    }
}

}  // namespace engine
