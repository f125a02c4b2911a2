#include "engine/ui/SdlDrawing.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/render/Darkening.h"
#include "engine/render/SoftwareBlend.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextureModes.h"
#include "engine/text/GlyphCache.h"

namespace engine {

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

SdlDrawing::SdlDrawing(RenderTarget& target, GlyphCache& glyphs)
    : _target(target)
    , _glyphs(glyphs)
    , _stretched(target.Renderer())
{
}

SdlDrawing::~SdlDrawing()
{
    if (_glow != nullptr) {
        SDL_DestroyTexture(_glow);
    }
}

void SdlDrawing::ReleaseOffscreenPictures()
{
    std::vector<std::uint32_t>().swap(_blendRow);
    _stretched.Clear();
}

void SdlDrawing::FillBackground(std::uint32_t color, const SDL_Rect& area)
{
    SDL_Renderer* renderer = _target.Renderer();
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, 255);
    SDL_Rect shifted = Shifted(area);
    SDL_RenderFillRect(renderer, &shifted);
}

SDL_Rect SdlDrawing::Shifted(SDL_Rect rect) const
{
    rect.x += static_cast<int>(_shift.X);
    rect.y += static_cast<int>(_shift.Y);
    return rect;
}

void SdlDrawing::SetClip(const SDL_Rect& clip)
{
    if (SDL_RectEquals(&clip, &_clip) != SDL_TRUE) {
        _clip = clip;
        SDL_RenderSetClipRect(_target.Renderer(), &_clip);
    }
}

void SdlDrawing::DrawCopy(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to)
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

bool SdlDrawing::FillBlended(const SDL_Rect& rect, Color color)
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

bool SdlDrawing::BlendOnSurface(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to, bool stretched)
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

SDL_Texture* SdlDrawing::StretchedPart(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to,
                                       const SDL_Rect& part)
{
    PixelSize size{to.w, to.h};
    if (SDL_Texture* kept = _stretched.Find(texture, from, size, part, _frame)) {
        return kept;
    }
    SDL_Texture* made = _stretched.Make(texture, from, size, part, _frame);
    if (made != nullptr) {
        SDL_Rect clip = _clip;
        _clip = EmptyRect;
        SetClip(clip);
    }
    return made;
}

void SdlDrawing::DrawQuad(SDL_Texture* texture, const Affine2D& toScreen, Vector2 size, Color color)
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

void SdlDrawing::DrawImage(const DisplayItem& item)
{
    const ImageItem& image = item.AsImage();
    SDL_Renderer* renderer = _target.Renderer();
    Color color = image.Tinted;
    color.A *= item.Alpha;
    if (ToByte(color.A) == 0) {
        return;
    }
    Affine2D toScreen = Shifted(image.Map);
    Vector2 size = image.Size;
    bool upright = toScreen.IsAxisAligned();
    bool opaque = ToByte(color.A) == 255;
    if (SDL_Texture* texture = image.Texture) {
        const Sprite& sprite = *image.Picture;
        SDL_SetTextureBlendMode(texture, SdlBlendMode(image.Blend, sprite.IsOpaque && opaque));
        if (!image.Border.IsEmpty()) {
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
    SDL_SetRenderDrawBlendMode(renderer, SdlBlendMode(image.Blend, opaque));
    if (upright) {
        SDL_Rect rect = PixelRect(toScreen, size);
        if (!opaque && image.Blend == BlendMode::Normal && FillBlended(rect, color)) {
            return;
        }
        SDL_SetRenderDrawColor(renderer, ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A));
        SDL_RenderFillRect(renderer, &rect);
    } else {
        DrawQuad(nullptr, toScreen, size, color);
    }
}

bool SdlDrawing::DrawTurned(SDL_Texture* texture, const Sprite& sprite, const Affine2D& toScreen, Vector2 size,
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

std::uint8_t SdlDrawing::CoverAlpha(const DisplayItem& item)
{
    Color color = item.AsImage().Tinted;
    return ToByte(color.A * item.Alpha);
}

void SdlDrawing::DrawCover(const DisplayItem& item)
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

void SdlDrawing::DrawSlices(const ImageItem& image, const Affine2D& toScreen, Vector2 size, Color color)
{
    const Sprite& sprite = *image.Picture;
    const SliceBorder& border = image.Border;
    float scale = image.BorderScale;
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
                if (row == 1 && column == 1 && !image.FillsCenter) {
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
            if (empty || (row == 1 && column == 1 && !image.FillsCenter)) {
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

void SdlDrawing::DrawLabel(const DisplayItem& item)
{
    const LabelItem& label = item.AsLabel();
    DrawTextLayout(_target.Renderer(), _glyphs, *label.Layout, Shifted(label.Map), label.Visible, *label.Colors,
                   item.Alpha);
}

SDL_Texture* SdlDrawing::GlowTexture()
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

void SdlDrawing::DrawLight(const DisplayItem& item)
{
    const LightItem& light = item.AsLight();
    float strength = light.Intensity * item.Alpha * light.LightColor.A;
    SDL_Texture* glow = GlowTexture();
    if (glow == nullptr || strength <= 0) {
        return;
    }
    SDL_Rect destination = PixelRect(Shifted(item.AsLight().Map), item.AsLight().Size);
    Color color = light.LightColor;
    SDL_SetTextureColorMod(glow, ToByte(color.R), ToByte(color.G), ToByte(color.B));
    // Additive passes: an intensity of 2.5 is two full passes and a half one.
    for (int pass = 0; pass < 4 && strength > 0; ++pass) {
        SDL_SetTextureAlphaMod(glow, ToByte(std::min(1.0f, strength)));
        DrawCopy(glow, {0, 0, 128, 128}, destination);
        strength -= 1;
    }
}

}  // namespace engine
