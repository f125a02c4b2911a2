#include "engine/storage/PreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/storage/DataFolders.h"
#include "engine/storage/FileCheck.h"
#include "engine/storage/Files.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// The map a preference file holds; throws std::runtime_error saying what is
// wrong with it.
std::map<std::string, std::string, std::less<>> ParseValues(const std::string& content)
{
    nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    if (document.is_discarded()) {
        throw std::runtime_error(content.empty() ? "the file is empty" : "the file is not valid JSON");
    }
    if (!document.is_object()) {
        throw std::runtime_error(std::string("the file holds a JSON ") + document.type_name() + ", not an object");
    }
    std::map<std::string, std::string, std::less<>> read;
    for (auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            throw std::runtime_error(
                "the value of key '" + key + "' is a JSON " + value.type_name() + ", not a string");
        }
        read.emplace(key, value.get<std::string>());
    }
    return read;
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path folder)
    : _filePath(folder / FileName)
    , _previousPath(folder / PreviousFolderName / FileName)
{
    Load();
}

void PreferenceStore::Load()
{
    RemoveStaleTemporaries(_filePath.parent_path());
    RemoveStaleTemporaries(_previousPath.parent_path());
    std::map<std::string, std::string, std::less<>> values;
    auto check = [&values](const std::string& content) { values = ParseValues(content); };
    StoredFileRead read = ReadStoredFile(_filePath, _previousPath, "preferences", check, SizeLimit);
    if (read.Content) {
        _values = std::move(values);
    }
}

std::optional<std::string> PreferenceStore::TryGetString(std::string_view key) const
{
    auto found = _values.find(key);
    if (found == _values.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A key stored with an empty value returns that empty string; the default is for absent keys.
std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const
{
    auto found = _values.find(key);
    return found == _values.end() ? std::string(defaultValue) : found->second;
}

std::vector<std::string> PreferenceStore::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(_values.size());
    for (const auto& entry : _values) {
        keys.push_back(entry.first);
    }
    return keys;
}

bool PreferenceStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

void PreferenceStore::SetString(std::string_view key, std::string_view value)
{
    // Both checks come before the map is touched, so a refused call changes neither the entries
    // nor the dirty flag.
    if (!IsValidUtf8(key)) {
        throw std::invalid_argument("preferences: the key is not valid UTF-8");
    }
    if (!IsValidUtf8(value)) {
        throw std::invalid_argument("preferences: the value for key '" + std::string(key) + "' is not valid UTF-8");
    }
    auto found = _values.find(key);
    if (found == _values.end()) {
        _values.emplace(std::string(key), std::string(value));
    } else if (found->second != value) {
        found->second = value;
    } else {
        // Setting the value a key already has must not mark the store dirty, or the next flush
        // would rewrite an unchanged file.
        return;
    }
    _dirty = true;
}

void PreferenceStore::DeleteKey(std::string_view key)
{
    auto found = _values.find(key);
    if (found != _values.end()) {
        _values.erase(found);
        _dirty = true;
    }
}

void PreferenceStore::DeleteAll()
{
    if (!_values.empty()) {
        _values.clear();
        _dirty = true;
    }
}

void PreferenceStore::Save()
{
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : _values) {
        document[key] = value;
    }
    try {
        EnsureFolder(_filePath.parent_path());
    } catch (const std::filesystem::filesystem_error& error) {
        throw std::system_error(error.code(), "cannot create the folder of '" + _filePath.string() + "'");
    }
    WriteFileAtomically(_filePath, document.dump(), _previousPath,
        _replacesDamaged ? PreviousGeneration::LeaveAsItIs : PreviousGeneration::Keep);
    _dirty = false;
    _replacesDamaged = false;
    _previousValues.reset();
    StoredFileWrites::NoteWritten(_filePath);
}

void PreferenceStore::FlushIfDirty()
{
    if (!_dirty) {
        return;
    }
    try {
        Save();
        if (_lastSaveFailed) {
            Log::Info("preferences: saved '" + _filePath.string() + "' again");
        }
        _lastSaveFailed = false;
    } catch (const std::exception& error) {
        if (!_lastSaveFailed) {
            Log::Error(std::string("preferences: ") + error.what() + "; the changes are kept and the write retried");
        }
        _lastSaveFailed = true;
        StoredFileWrites::NoteFailed(_filePath);
    }
}

std::optional<std::string> PreferenceStore::PreviousValue(std::string_view key)
{
    if (!_previousValues) {
        _previousValues.emplace();
        try {
            std::optional<std::string> content = ReadWholeFileIfExists(_previousPath, SizeLimit);
            if (content && VerifyFileCheck(_previousPath, *content).Verdict != FileCheckVerdict::Mismatch) {
                _previousValues = ParseValues(*content);
            }
        } catch (const std::exception&) {
        }
    }
    auto found = _previousValues->find(key);
    if (found == _previousValues->end()) {
        return std::nullopt;
    }
    return found->second;
}

std::filesystem::path PreferenceStore::SetDamagedAside()
{
    if (!_replacesDamaged) {
        _replacesDamaged = true;
        _damagedAside.clear();
        try {
            std::optional<std::string> content = ReadWholeFileIfExists(_filePath, SizeLimit);
            if (content) {
                std::filesystem::path aside = FreeAsideName(_filePath);
                WriteFileAtomically(aside, *content);
                _damagedAside = aside;
            }
        } catch (const std::exception&) {
        }
    }
    return _damagedAside;
}

}  // namespace engine
