#pragma once
// Pixel memory whose pages are there from the start. A fresh block of
// several megabytes written for the first time takes a page fault every
// 4 KB; on Linux the pages are made at once, in one call, instead, so the
// frame that first writes them does not pay for them (the fade layer has
// its pages made on a thread of its own besides, see FadeLayer.h).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

// Frees what AllocatePixelPages made.
struct PagesRelease {
    std::size_t Bytes = 0;
    void operator()(std::uint32_t* pixels) const;
};

using PixelPages = std::unique_ptr<std::uint32_t[], PagesRelease>;

// `count` pixels, their pages made; null when the memory cannot be had.
PixelPages AllocatePixelPages(std::size_t count);

}  // namespace engine
