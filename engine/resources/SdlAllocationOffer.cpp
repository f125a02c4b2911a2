#include "engine/resources/SdlAllocationOffer.h"

#include <SDL.h>

#include <mutex>

namespace engine {

namespace {

SDL_malloc_func sdlMalloc = nullptr;
SDL_free_func sdlFree = nullptr;
thread_local void* offeredBlock = nullptr;
thread_local std::size_t offeredBytes = 0;
// What SDL adds to an aligned allocation, at most.
constexpr std::size_t AlignmentSlack = 256;

void* SDLCALL MallocTakingOffer(size_t size)
{
    if (offeredBlock != nullptr && size >= offeredBytes && size <= offeredBytes + AlignmentSlack) {
        return std::exchange(offeredBlock, nullptr);
    }
    return sdlMalloc(size);
}

}  // namespace

void InstallSdlAllocationOffer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SDL_calloc_func calloc = nullptr;
        SDL_realloc_func realloc = nullptr;
        SDL_GetMemoryFunctions(&sdlMalloc, &calloc, &realloc, &sdlFree);
        SDL_SetMemoryFunctions(MallocTakingOffer, calloc, realloc, sdlFree);
    });
}

ReadyPages ReadyPages::For(std::size_t bytes)
{
    ReadyPages pages;
    if (sdlMalloc == nullptr) {
        return pages;
    }
    auto* block = static_cast<unsigned char*>(sdlMalloc(bytes + AlignmentSlack));
    if (block == nullptr) {
        return pages;
    }
    // One write a page brings them all in.
    constexpr std::size_t page = 4096;
    for (std::size_t at = 0; at < bytes + AlignmentSlack; at += page) {
        block[at] = 0;
    }
    pages._block = block;
    pages._bytes = bytes;
    return pages;
}

ReadyPages::~ReadyPages()
{
    if (_block != nullptr) {
        sdlFree(_block);
    }
}

OfferedToSdl::OfferedToSdl(ReadyPages& pages)
    : _pages(pages)
{
    offeredBlock = std::exchange(pages._block, nullptr);
    offeredBytes = pages._bytes;
}

OfferedToSdl::~OfferedToSdl() { _pages._block = std::exchange(offeredBlock, nullptr); }

}  // namespace engine
