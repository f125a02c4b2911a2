#include "engine/ui/GroupCompositor.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/render/Darkening.h"
#include "engine/render/SoftwareBlend.h"
#include "engine/ui/DisplayList.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/SdlDrawing.h"

namespace engine {

void GroupCompositor::Begin(const SDL_Rect& region, float alpha)
{
    SDL_Renderer* renderer = _target.Renderer();
    Composite composite{SDL_GetRenderTarget(renderer), region, _drawing.Shift(), alpha, true};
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
    SDL_Rect shifted = _drawing.Shifted(region);
    _readback.resize(static_cast<std::size_t>(std::max(region.w, 0)) * static_cast<std::size_t>(std::max(region.h, 0)));
    if (layer.Texture != nullptr && !IsEmpty(region) &&
        SDL_RenderReadPixels(renderer, &shifted, SDL_PIXELFORMAT_ARGB8888, _readback.data(), region.w * 4) == 0) {
        SDL_Rect area{0, 0, region.w, region.h};
        SDL_UpdateTexture(layer.Texture, &area, _readback.data(), region.w * 4);
        SDL_SetRenderTarget(renderer, layer.Texture);
        composite.Failed = false;
        _drawing.SetShift(Vector2{-static_cast<float>(region.x), -static_cast<float>(region.y)});
        _drawing.ForgetClip();
    }
    // Failed: the group's contents are drawn straight, each at its alpha.
    _composites.push_back(composite);
}

void GroupCompositor::End()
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
    _drawing.SetShift(composite.Shift);
    _drawing.ForgetClip();
    SDL_Rect region = _drawing.Shifted(composite.Region);
    _drawing.SetClip(region);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(picture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture, ToByte(composite.Alpha * FailedAlpha(_composites.size())));
    SDL_Rect area{0, 0, composite.Region.w, composite.Region.h};
    SDL_RenderCopy(renderer, picture, &area, &region);
}

float GroupCompositor::FailedAlpha(std::size_t depth) const
{
    float alpha = 1;
    for (std::size_t i = 0; i < depth && i < _composites.size(); ++i) {
        if (_composites[i].Failed) {
            alpha *= _composites[i].Alpha;
        }
    }
    return alpha;
}

bool GroupCompositor::CanBlendBackdrop(const SDL_Rect& area, std::uint8_t alpha, const Rgba& backdrop) const
{
    if (alpha == 255 || !_composites.empty() || SDL_GetRenderTarget(_target.Renderer()) != nullptr) {
        return false;
    }
    std::optional<PixelRows> canvas = SurfaceRows(_target.Surface());
    SDL_Rect inside = canvas ? Intersection(area, {0, 0, canvas->Width, canvas->Height}) : EmptyRect;
    if (!canvas || IsEmpty(area) || SDL_RectEquals(&inside, &area) != SDL_TRUE) {
        return false;
    }
    return backdrop.A == 255 || Darkening::For(_target.Surface(), backdrop.A, backdrop.R, backdrop.G, backdrop.B);
}

void GroupCompositor::BlendBackdrop(const SDL_Rect& area, const SDL_Rect& rest, const Rgba& backdrop,
                                    std::uint8_t alpha)
{
    std::optional<PixelRows> canvas = SurfaceRows(_target.Surface());
    std::optional<Darkening> translucent =
        backdrop.A < 255 ? Darkening::For(_target.Surface(), backdrop.A, backdrop.R, backdrop.G, backdrop.B)
                         : std::nullopt;
    SDL_RenderFlush(_target.Renderer());
    // An opaque box: its pixels as its fill writes them. A translucent one:
    // what lies under it with the box blended over, row by row, as the
    // composed group would hold them.
    _backdropRow.assign(static_cast<std::size_t>(area.w),
                        SDL_MapRGBA(_target.Surface()->format, backdrop.R, backdrop.G, backdrop.B, 255));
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
        return;
    }
    int restRight = rest.x + rest.w;
    int restBottom = rest.y + rest.h;
    blend({area.x, area.y, area.w, rest.y - area.y});
    blend({area.x, restBottom, area.w, area.y + area.h - restBottom});
    blend({area.x, rest.y, rest.x - area.x, rest.h});
    blend({restRight, rest.y, area.x + area.w - restRight, rest.h});
}

std::size_t GroupCompositor::Bytes() const
{
    std::size_t bytes = _readback.capacity() * sizeof(std::uint32_t);
    for (const Layer& layer : _layers) {
        bytes += layer.Texture != nullptr ? static_cast<std::size_t>(layer.Size.Width) * layer.Size.Height * 4 : 0;
        bytes += layer.UnderCapacity * sizeof(std::uint32_t);
    }
    return bytes;
}

void GroupCompositor::Release()
{
    for (Layer& layer : _layers) {
        if (layer.Texture != nullptr) {
            SDL_DestroyTexture(layer.Texture);
        }
    }
    _layers.clear();
    std::vector<std::uint32_t>().swap(_readback);
}

}  // namespace engine
