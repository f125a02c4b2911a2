#pragma once
// Handing SDL's next allocation of a size a block made ready elsewhere.
//
// Making a full-screen texture asks the system for 8 MB that SDL then
// zeroes and fills: a page fault every 4 KB, milliseconds of the frame.
// So a worker allocates a block of the texture's size beforehand and
// touches its pages (ReadyPages::For), and the frame thread offers it to
// SDL for the texture's pixels (OfferedToSdl, around SDL_CreateTexture).
//
// How: InstallSdlAllocationOffer replaces SDL's malloc, process-wide and
// once, with one that returns the block offered on the calling thread for
// a request of its size (give or take SDL's alignment padding) and passes
// every other request to the allocator SDL had. The block comes from that
// allocator too, so SDL frees it as any other. An offer not taken (SDL
// asked for another size) goes back to its ReadyPages when the offer ends.

#include <cstddef>
#include <utility>

namespace engine {

// Routes SDL's allocations through the offer from now on (once a process;
// later calls do nothing). Call it before any block is made ready.
void InstallSdlAllocationOffer();

// A block of `Bytes` whose pages are in memory; freed if SDL never takes it.
class ReadyPages {
public:
    // Empty when the offer is not installed or the memory is not there.
    static ReadyPages For(std::size_t bytes);

    ReadyPages() noexcept = default;
    ReadyPages(ReadyPages&& other) noexcept
        : _block(std::exchange(other._block, nullptr))
        , _bytes(other._bytes)
    {
    }
    ReadyPages& operator=(ReadyPages&& other) noexcept
    {
        std::swap(_block, other._block);
        std::swap(_bytes, other._bytes);
        return *this;
    }
    ReadyPages(const ReadyPages&) = delete;
    ReadyPages& operator=(const ReadyPages&) = delete;
    ~ReadyPages();

    bool Holds(std::size_t bytes) const { return _block != nullptr && _bytes == bytes; }

private:
    friend class OfferedToSdl;
    void* _block = nullptr;
    std::size_t _bytes = 0;
};

// While it lives, SDL's first allocation of the pages' size on this thread
// takes them; what is not taken goes back to `pages` at its end.
class OfferedToSdl {
public:
    explicit OfferedToSdl(ReadyPages& pages);
    ~OfferedToSdl();
    OfferedToSdl(const OfferedToSdl&) = delete;
    OfferedToSdl& operator=(const OfferedToSdl&) = delete;

private:
    ReadyPages& _pages;
};

}  // namespace engine
