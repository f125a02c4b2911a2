#pragma once
// The C library allocator's settings for a game process, and the heap given
// back to the system after a screen goes.
//
// The allocator's own defaults keep freed memory: after the first large
// block (a decoded picture, a texture) is freed, the C library raises its
// threshold for giving blocks back to the system to that size, so every
// later picture of that size comes from the heap and its pages stay with
// the process when it is freed; and every thread that allocates (the decode
// workers, the mixer) gets an arena of its own that keeps its peak. A fixed
// threshold gives every large block back when it is freed, and two arenas
// are enough for our few threads. The settings are made during static
// initialisation of any program that links the application, before the
// first large block; elsewhere than glibc nothing is done.

namespace engine {

// True when the settings were made (with glibc, by the time main runs);
// false where there is nothing to set.
bool AllocatorTuned();

// What the heap holds free goes back to the system (after a scene unload).
void TrimHeap();

}  // namespace engine
