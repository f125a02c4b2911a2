#pragma once
// The preference store: a persistent map from string keys to string values.
//
// The game's scrambled store sits on top of this one and hands it only
// scrambled text, so nothing here knows what a key means. The whole map is
// one file, `preferences.json` in the persistent data folder, holding a JSON
// object of string to string.
//
// Changes are made in memory and mark the store dirty. The frame loop calls
// FlushIfDirty at the end of every frame, so every change is on disk by the
// end of the frame it was made in; Save writes at once. Writes replace the
// file atomically (see Files.h): a process killed at any moment leaves
// either the previous file or the new one.
//
// Every save keeps the file it replaces as the previous generation,
// `Previous/preferences.json`. Loading never fails the game. A file that
// cannot be read (a folder, a FIFO, over SizeLimit), does not parse, or is
// not an object of strings is renamed aside to `preferences.json.corrupt-<n>`
// (the first free n) and the previous generation is loaded and put back
// instead; only when that does not read either does the store start empty
// (StoredFile.h: both cases are logged with the file and the fault, and
// noted for the title screen). The set-aside file stays for whoever wants
// to look at it. Temporaries left by a run killed mid-write are removed at
// load. A save that fails is logged and retried at the next flush, with the
// changes kept in memory meanwhile.
//
// Keys and values must be UTF-8 (JSON cannot hold anything else); SetString
// refuses other bytes before they reach the map, so one bad value can never
// make the whole store unsaveable. Frame-loop thread only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PreferenceStore {
public:
    static constexpr std::string_view FileName = "preferences.json";
    // The folder of the previous generations, inside the data folder.
    static constexpr std::string_view PreviousFolderName = "Previous";
    static constexpr std::uintmax_t SizeLimit = 16 * 1024 * 1024;

    // Loads `<folder>/preferences.json`; a missing file is an empty store.
    // The folder is created at the first save if it does not exist.
    explicit PreferenceStore(std::filesystem::path folder);

    std::optional<std::string> TryGetString(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool HasKey(std::string_view key) const;
    // Throws std::invalid_argument naming the key when the key or the value
    // is not valid UTF-8; the store is unchanged then.
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the file now. Throws std::system_error naming the file when the
    // write fails; the store stays dirty.
    void Save();
    // The end-of-frame call: writes when something changed since the last
    // successful write. Never throws: a failure is logged (once until the next
    // success) and the write is tried again at the next call.
    void FlushIfDirty();
    bool IsDirty() const { return _dirty; }

    const std::filesystem::path& FilePath() const { return _filePath; }
    std::size_t Count() const { return _values.size(); }
    std::vector<std::string> Keys() const;

    // A value the facade above found damaged (it does not unscramble) must
    // never reach the previous generation, which keeps the last good one:
    // PreviousValue gives that generation's value of the key (nullopt when
    // it has none or does not read), and SetDamagedAside, called before the
    // damaged value is replaced or deleted, copies the file as it is on disk
    // to "preferences.json.corrupt-<n>" (once per load; returns its name,
    // empty when it could not be copied) and makes the next save leave the
    // previous generation as it is.
    std::optional<std::string> PreviousValue(std::string_view key);
    std::filesystem::path SetDamagedAside();

private:
    void Load();

    std::filesystem::path _filePath;
    std::filesystem::path _previousPath;
    std::map<std::string, std::string, std::less<>> _values;
    bool _dirty = false;
    bool _lastSaveFailed = false;
    // The file on disk holds a damaged value: not to be kept as the
    // previous generation at the next save.
    bool _replacesDamaged = false;
    std::filesystem::path _damagedAside;
    std::optional<std::map<std::string, std::string, std::less<>>> _previousValues;
};

}  // namespace engine
