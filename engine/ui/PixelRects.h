#pragma once
// Rectangles of output pixels, as the renderer, its damage and its fade
// layer use them (SDL's own rectangle calls where it has them).

#include <cmath>

#include <SDL_rect.h>

#include "engine/render/Affine2D.h"
#include "engine/ui/Widgets.h"

namespace engine {

inline constexpr SDL_Rect EmptyRect{0, 0, 0, 0};

inline bool IsEmpty(const SDL_Rect& rect) { return rect.w <= 0 || rect.h <= 0; }

inline SDL_Rect Intersection(const SDL_Rect& a, const SDL_Rect& b)
{
    SDL_Rect result;
    return SDL_IntersectRect(&a, &b, &result) == SDL_TRUE ? result : EmptyRect;
}

inline SDL_Rect UnionOf(const SDL_Rect& a, const SDL_Rect& b)
{
    SDL_Rect result;
    SDL_UnionRect(&a, &b, &result);
    return result;
}

inline bool Contains(const SDL_Rect& outer, const SDL_Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

inline long long Area(const SDL_Rect& rect) { return IsEmpty(rect) ? 0 : static_cast<long long>(rect.w) * rect.h; }

inline SDL_Rect Inflated(SDL_Rect rect, int by) { return {rect.x - by, rect.y - by, rect.w + 2 * by, rect.h + 2 * by}; }

// The whole pixels a frame's rectangle touches, turned or not.
inline SDL_Rect ScreenBounds(const Affine2D& toScreen, Vector2 size)
{
    CanvasRect bounds = UiFrame{toScreen, size}.Bounds();
    int left = static_cast<int>(std::floor(bounds.X));
    int top = static_cast<int>(std::floor(bounds.Y));
    int right = static_cast<int>(std::ceil(bounds.X + bounds.Width));
    int bottom = static_cast<int>(std::ceil(bounds.Y + bounds.Height));
    return {left, top, right - left, bottom - top};
}

// An upright rectangle's whole output pixels (edges rounded).
inline SDL_Rect PixelRect(const Affine2D& toScreen, Vector2 size)
{
    auto left = static_cast<int>(std::lround(toScreen.Tx));
    auto top = static_cast<int>(std::lround(toScreen.Ty));
    auto right = static_cast<int>(std::lround(toScreen.Tx + size.X * toScreen.A));
    auto bottom = static_cast<int>(std::lround(toScreen.Ty + size.Y * toScreen.D));
    return {left, top, right - left, bottom - top};
}

}  // namespace engine
