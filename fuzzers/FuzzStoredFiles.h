#pragma once
// A data folder of its own for the stored-file targets, emptied between
// inputs, and a quiet log.
#include <filesystem>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"

namespace fuzz {

inline const std::filesystem::path& DataFolder()
{
    // In memory: every input is written and read back, and synced writes to
    // a disk would hold the fuzzer to a few dozen inputs a second.
    static engine::TemporaryFolder folder(engine::TemporaryPlace::MemoryWhenAvailable);
    return folder.Path();
}

// Writes `bytes` as a file of the data folder, creating its folder.
void PlaceFile(const std::filesystem::path& relative, std::string_view bytes);

// Removes everything in the data folder and forgets the recoveries.
inline void ResetDataFolder()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder(), error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
    engine::StoredFileReport::Clear();
}

inline void QuietLog() { engine::Log::SetStandardErrorEnabled(false); }

}  // namespace fuzz
