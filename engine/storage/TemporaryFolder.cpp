/*
 * Creates a uniquely named folder with mkdtemp and keeps its path for the destructor, which
 * restores owner rights throughout the tree and then deletes it.
 */
#include "engine/storage/TemporaryFolder.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace engine {

TemporaryFolder::TemporaryFolder(TemporaryPlace place)
{
    std::error_code error;
    if (place == TemporaryPlace::MemoryWhenAvailable && std::filesystem::is_directory("/dev/shm", error)) {
        std::string pattern = "/dev/shm/oboro-XXXXXX";
        // mkdtemp writes the chosen name over the X's in the string. If it fails here, control
        // falls through to the disk folder instead of throwing.
        if (::mkdtemp(pattern.data()) != nullptr) {
            _path = pattern;
            return;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "oboro-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    }
    _path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Tests take permissions away to provoke failures; give them back so the
    // removal below can go through.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Rights come back before increment opens the folder to descend. Links are left out
        // because permissions follows them and would change a target outside this tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(_path, error);
}

}  // namespace engine
