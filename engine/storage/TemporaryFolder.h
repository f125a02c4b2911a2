#pragma once
// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away. For tests and tools that
// must not touch the player's data folder.

#include <filesystem>

namespace engine {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return _path / relative; }

private:
    std::filesystem::path _path;
};

}  // namespace engine
