#include "engine/app/AllocatorTuning.h"

// A C library header first: __GLIBC__ is defined by the library's own
// headers, and tested before any of them it is never set, which compiles
// the settings out without a word.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {
namespace {

bool TuneAllocator()
{
#if defined(__GLIBC__)
    bool threshold = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
    bool arenas = mallopt(M_ARENA_MAX, 2) == 1;
    return threshold && arenas;
#else
    return false;
#endif
}
// The application uses TrimHeap, so this unit is always linked with it and
// the settings are made at static initialisation.
const bool allocatorTuned = TuneAllocator();

}  // namespace

bool AllocatorTuned() { return allocatorTuned; }

void TrimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace engine
