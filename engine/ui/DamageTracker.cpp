#include "engine/ui/DamageTracker.h"

#include <algorithm>

#include "engine/text/TextLayout.h"
#include "engine/ui/PixelRects.h"

namespace engine {

void DamageTracker::Add(const SDL_Rect& rect)
{
    SDL_Rect clipped = Intersection(rect, _area);
    if (!IsEmpty(clipped)) {
        _rects.push_back(clipped);
    }
}

void DamageTracker::Compare(const DisplayItem* items, std::size_t count, const DisplayItem* previous,
                            std::size_t previousCount)
{
    auto differs = [this](const DisplayItem& a, const DisplayItem& b) {
        if (!a.LooksLike(b)) {
            return true;
        }
        if (a.Kind == ItemKind::Label && a.AsLabel().Visible != b.AsLabel().Visible) {
            // Only characters came or went (a line typing): just those.
            std::size_t shown = a.AsLabel().Visible, before = b.AsLabel().Visible;
            Add(CharacterBounds(a, std::min(shown, before), std::max(shown, before)));
        }
        return false;
    };
    bool sameOrder = count == previousCount;
    for (std::size_t i = 0; sameOrder && i < count; ++i) {
        sameOrder = items[i].Key() == previous[i].Key();
    }
    if (sameOrder) {
        for (std::size_t i = 0; i < count; ++i) {
            if (differs(items[i], previous[i])) {
                Add(previous[i].Bounds);
                Add(items[i].Bounds);
            }
        }
        return;
    }
    // Things came, went or changed places: match them by identity. What
    // is new, gone, changed or now drawn before something it followed is
    // damage.
    _lookup.clear();
    for (std::size_t i = 0; i < previousCount; ++i) {
        _lookup.emplace_back(previous[i].Key(), static_cast<std::uint32_t>(i));
    }
    std::sort(_lookup.begin(), _lookup.end());
    _matched.assign(previousCount, 0);
    long long latest = -1;
    for (std::size_t n = 0; n < count; ++n) {
        const DisplayItem& item = items[n];
        ItemKey wanted = item.Key();
        auto found = std::lower_bound(_lookup.begin(), _lookup.end(), std::make_pair(wanted, std::uint32_t{0}));
        while (found != _lookup.end() && found->first == wanted && _matched[found->second] != 0) {
            ++found;
        }
        if (found == _lookup.end() || found->first != wanted) {
            if (!item.DrawsNothing()) {
                Add(item.Bounds);
            }
            continue;
        }
        std::uint32_t index = found->second;
        _matched[index] = 1;
        const DisplayItem& before = previous[index];
        if (differs(item, before) || static_cast<long long>(index) < latest) {
            Add(before.Bounds);
            Add(item.Bounds);
        }
        latest = std::max(latest, static_cast<long long>(index));
    }
    for (std::size_t i = 0; i < previousCount; ++i) {
        if (_matched[i] == 0 && !previous[i].DrawsNothing()) {
            Add(previous[i].Bounds);
        }
    }
}

SDL_Rect DamageTracker::CharacterBounds(const DisplayItem& label, std::size_t first, std::size_t last)
{
    const Affine2D& map = label.AsLabel().Map;
    if (!map.IsAxisAligned()) {
        return label.Bounds;
    }
    const TextLayout& layout = *label.AsLabel().Layout;
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        if (glyph.VisibleIndex < first || glyph.VisibleIndex >= last) {
            continue;
        }
        // Room for accents above, descenders below and slanted or wide
        // bitmaps either side of the advance.
        float size = static_cast<float>(glyph.PixelSize);
        Vector2 pen{glyph.X, glyph.Baseline};
        float x0 = pen.X - size * 0.5f, x1 = pen.X + glyph.Advance + size * 0.5f;
        float y0 = pen.Y - size * 1.3f, y1 = pen.Y + size * 0.6f;
        left = any ? std::min(left, x0) : x0;
        right = any ? std::max(right, x1) : x1;
        top = any ? std::min(top, y0) : y0;
        bottom = any ? std::max(bottom, y1) : y1;
        any = true;
    }
    if (!any) {
        return EmptyRect;
    }
    SDL_Rect bounds = Inflated(ScreenBounds(map * Affine2D::Translation({left, top}), {right - left, bottom - top}), 2);
    return Intersection(bounds, label.Bounds);
}

void DamageTracker::Merge(std::vector<SDL_Rect>& rects)
{
    // Overlapping or touching rectangles become one; then, while there are
    // too many, the pair whose union wastes least.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                SDL_Rect both = UnionOf(rects[i], rects[j]);
                bool overlap = SDL_HasIntersection(&rects[i], &rects[j]) == SDL_TRUE;
                if (overlap || Area(both) <= Area(rects[i]) + Area(rects[j])) {
                    rects[i] = both;
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
        if (!merged && rects.size() > MaxRegions) {
            std::size_t bestI = 0, bestJ = 1;
            long long bestWaste = -1;
            for (std::size_t i = 0; i < rects.size(); ++i) {
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    long long waste = Area(UnionOf(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                    if (bestWaste < 0 || waste < bestWaste) {
                        bestWaste = waste;
                        bestI = i;
                        bestJ = j;
                    }
                }
            }
            rects[bestI] = UnionOf(rects[bestI], rects[bestJ]);
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestJ));
            merged = true;
        }
    }
}

}  // namespace engine
