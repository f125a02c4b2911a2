#pragma once
// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away. For tests and tools that
// must not touch the player's data folder.

#include <filesystem>

namespace engine {

enum class TemporaryPlace {
    Disk,
    // In memory (/dev/shm) where the system has it, else on disk: for
    // folders written often, where a synced write to a disk would cost
    // milliseconds each.
    MemoryWhenAvailable,
};

class TemporaryFolder {
public:
    explicit TemporaryFolder(TemporaryPlace place = TemporaryPlace::Disk);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return _path / relative; }

private:
    std::filesystem::path _path;
};

}  // namespace engine
