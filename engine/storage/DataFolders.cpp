#include "engine/storage/DataFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace engine {
namespace {

constexpr std::string_view GameFolderName = "oboro";

}  // namespace

std::filesystem::path DefaultDataFolder()
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/') {
        return std::filesystem::path(dataHome) / GameFolderName;
    }
    // An empty value fails this test as well, since its first character is the terminator.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share" / GameFolderName;
    }
    throw std::runtime_error("no data folder: neither XDG_DATA_HOME nor HOME is set to an absolute folder; "
                             "pass --data-dir DIR");
}

void EnsureFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::filesystem::filesystem_error("cannot create the folder", folder, error);
    }
}

DataFolders::DataFolders(std::filesystem::path persistentData, std::filesystem::path streamingAssets)
    : _persistentData(std::move(persistentData))
    , _streamingAssets(std::move(streamingAssets))
{
}

DataFolders DataFolders::ForResources(std::filesystem::path persistentData, const std::filesystem::path& resourceRoot)
{
    return DataFolders(std::move(persistentData), resourceRoot / "StreamingAssets");
}

const std::filesystem::path& DataFolders::PersistentData() const
{
    // Checked on each call, so a folder deleted during the run comes back. The returned reference
    // lives as long as this object.
    EnsureFolder(_persistentData);
    return _persistentData;
}

const std::filesystem::path& DataFolders::StreamingAssets() const
{
    EnsureFolder(_streamingAssets);
    return _streamingAssets;
}

}  // namespace engine
