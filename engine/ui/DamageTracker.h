#pragma once
// What changed between two frames' display lists, as rectangles to draw.
//
// Two lists in the same order (the same keys, one for one) compare item by
// item. Otherwise the items are matched by key: an item new, gone, changed
// or now drawn before something it followed is damage. The damage of an
// item is its old and its new bounds, except for a label whose visible
// count alone changed (a line typing): only the characters that appeared or
// went. An item that draws nothing (a cover at alpha 0) damages nothing by
// coming or going. Damage is clipped to the canvas area; Merge turns it
// into a few regions to draw.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <SDL_rect.h>

#include "engine/ui/DisplayList.h"

namespace engine {

class DamageTracker {
public:
    // Regions drawn at most; more are merged.
    static constexpr std::size_t MaxRegions = 6;

    // Damage is clipped to `area` (the canvas on the target).
    void SetArea(const SDL_Rect& area) { _area = area; }
    void Clear() { _rects.clear(); }
    // Appends the damage between two lists (or ranges of them).
    void Compare(const DisplayItem* items, std::size_t count, const DisplayItem* previous, std::size_t previousCount);
    void Add(const SDL_Rect& rect);
    std::vector<SDL_Rect>& Rects() { return _rects; }
    bool Empty() const { return _rects.empty(); }

    // Overlapping or touching rectangles become one; then, while there are
    // more than MaxRegions, the pair whose union wastes least.
    static void Merge(std::vector<SDL_Rect>& rects);
    // The characters of a label from `first` up to `last` (visible indices).
    static SDL_Rect CharacterBounds(const DisplayItem& label, std::size_t first, std::size_t last);

private:
    SDL_Rect _area{};
    std::vector<SDL_Rect> _rects;
    // Kept from frame to frame, so comparing allocates nothing.
    std::vector<std::pair<ItemKey, std::uint32_t>> _lookup;
    std::vector<char> _matched;
};

}  // namespace engine
