#include "engine/render/PixelPages.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace engine {

void PagesRelease::operator()(std::uint32_t* pixels) const
{
#if defined(__linux__)
    munmap(pixels, Bytes);
#else
    delete[] pixels;
#endif
}

PixelPages AllocatePixelPages(std::size_t count)
{
    std::size_t bytes = count * sizeof(std::uint32_t);
#if defined(__linux__)
    // The pages made at once, in one call, rather than one fault at a time
    // in the frame that first writes them.
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) {
        return {nullptr, {bytes}};
    }
    return {static_cast<std::uint32_t*>(block), {bytes}};
#else
    return {new (std::nothrow) std::uint32_t[count], {bytes}};
#endif
}

}  // namespace engine
