#include "engine/app/AllocatorTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {
namespace {

bool TuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
    return true;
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
