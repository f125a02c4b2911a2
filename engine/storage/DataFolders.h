#pragma once
// Where the game keeps its files.
//
// Two folders matter at run time. The persistent data folder holds what the
// game writes and must survive between runs: the preference store, the JSON
// save files, the screenshot, the runtime log. It is the per-user data
// folder, `$XDG_DATA_HOME/oboro`, or `~/.local/share/oboro` when that
// variable is unset or not absolute; every program of the project takes
// `--data-dir DIR` (or `--data-dir=DIR`, CommandLine.h) to put it elsewhere,
// which is how tests and several players on one machine keep apart. The
// streaming-assets folder holds files that ship with the game but are read
// as plain files rather than through the resource root (the ending picture
// of the share post); it is `StreamingAssets` inside the resource folder.
//
// Folders are created on first use, not at start-up, so a tool that never
// writes leaves no trace.

#include <filesystem>

namespace engine {

// The per-user default described above, from the process environment.
std::filesystem::path DefaultDataFolder();

class DataFolders {
public:
    DataFolders(std::filesystem::path persistentData, std::filesystem::path streamingAssets);
    // The streaming-assets folder inside `resourceRoot`.
    static DataFolders ForResources(std::filesystem::path persistentData, const std::filesystem::path& resourceRoot);

    // Each creates its folder (and missing parents) when it is not there yet;
    // a folder that cannot be created throws std::filesystem::filesystem_error
    // naming it.
    const std::filesystem::path& PersistentData() const;
    const std::filesystem::path& StreamingAssets() const;

private:
    std::filesystem::path _persistentData;
    std::filesystem::path _streamingAssets;
};

// Creates `folder` and its missing parents; throws as above.
void EnsureFolder(const std::filesystem::path& folder);

}  // namespace engine
