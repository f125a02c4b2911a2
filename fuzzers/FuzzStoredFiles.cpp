/*
 * Puts a fuzz input on disk as a file of the data folder, replacing what was there.
 */
#include "FuzzStoredFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

void PlaceFile(const std::filesystem::path& relative, std::string_view bytes)
{
    std::filesystem::path file = DataFolder() / relative;
    std::filesystem::create_directories(file.parent_path());
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return;
    }
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the loop drops the written part and goes on
        // with the rest.
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written <= 0) {
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(descriptor);
}

}  // namespace fuzz
