#pragma once
// The stored part of a reading snapshot: the story's flags, counters and
// choice masks in the scrambled preferences, and the held items in the
// saved inventory, read and put back.

#include <string>
#include <vector>

#include "novel/model/ReadingSnapshot.h"
#include "utils/GameData.h"

namespace engine {
class ResourceRoot;
}

namespace oboro {

// Every key the story can touch (ReadingSnapshot.h), from the chapters of
// the chapter list, the first chapter and every chapter they go to, in
// order. A chapter that does not read adds nothing (its own play reports it).
std::vector<std::string> ReadStoryStateKeys(const engine::ResourceRoot& resources);

// The chapter list ("Data/ChapterList"); empty when it does not read (the
// chapter select reports what is wrong with it).
std::vector<ChapterEntry> ReadChapterList(const engine::ResourceRoot& resources);

// The values stored under `keys` now, in their order (absent ones absent).
std::vector<StoredValue> ReadStoredValues(const std::vector<std::string>& keys);
// The saved inventory, in order of first acquisition.
std::vector<std::string> ReadHeldItems();

// Writes the snapshot's values (deleting the absent ones) and its items.
// The inventory is written only when it differs.
void RestoreStores(const ReadingSnapshot& snapshot);

}  // namespace oboro
