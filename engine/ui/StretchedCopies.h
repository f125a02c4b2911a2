#pragma once
// Stretched copies of pictures, kept while they are drawn.
//
// SDL stretches a picture cut by the clip from a source rectangle it rounds
// to the cut, so the cut would change which pixels are sampled and a
// region drawn again would not match the frame drawn whole. A picture drawn
// at another size than its own and cut by the clip is therefore drawn from
// a copy stretched whole by SDL (so sampled the same) and then cut: of the
// whole picture at its drawn size (found again wherever it is drawn and
// whatever cuts it: a line typing over a portrait, a portrait hopping), or
// of the part shown of one drawn larger than the target.
//
// A copy unused for KeepFrames drawn frames is released, and beyond
// BudgetBytes the least recently used go first. A copy is matched by the
// picture's texture and a stamp the cache gives the texture (its user
// data), so a texture made again at the same address (a sprite reloaded)
// never matches a copy of the old picture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <SDL_rect.h>

#include "engine/render/RenderTarget.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class StretchedCopies {
public:
    static constexpr std::uint64_t KeepFrames = 60;
    static constexpr std::size_t BudgetBytes = 24u << 20;

    explicit StretchedCopies(SDL_Renderer* renderer)
        : _renderer(renderer)
    {
    }
    ~StretchedCopies() { Clear(); }
    StretchedCopies(const StretchedCopies&) = delete;
    StretchedCopies& operator=(const StretchedCopies&) = delete;

    // The kept copy of `part` of `from` of `texture` stretched to `size`,
    // marked used in drawn frame `frame`; null when none is kept.
    SDL_Texture* Find(SDL_Texture* texture, const SDL_Rect& from, PixelSize size, const SDL_Rect& part,
                      std::uint64_t frame);
    // Makes and keeps that copy (null when it cannot be made). The
    // renderer's target and the texture's modes are left as they were; its
    // clip is cleared.
    SDL_Texture* Make(SDL_Texture* texture, const SDL_Rect& from, PixelSize size, const SDL_Rect& part,
                      std::uint64_t frame);
    // Releases the copies unused since before `frame` - KeepFrames, then
    // the least recently used beyond the budget.
    void ReleaseStale(std::uint64_t frame);
    void Clear();
    std::size_t Bytes() const { return _bytes; }

private:
    struct Copy {
        SDL_Texture* Source = nullptr;
        void* Stamp = nullptr;
        SDL_Rect From{};
        PixelSize Size;
        SDL_Rect Part{};
        SDL_Texture* Texture = nullptr;
        std::uint64_t LastUse = 0;
        std::size_t Bytes = 0;
    };
    static void* StampOf(SDL_Texture* texture);
    void Release(std::size_t index);

    SDL_Renderer* _renderer;
    std::vector<Copy> _copies;
    std::size_t _bytes = 0;
};

}  // namespace engine
