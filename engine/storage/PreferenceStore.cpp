#include "engine/storage/PreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/storage/DataFolders.h"
#include "engine/storage/Files.h"
#include "engine/storage/TextEncoding.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace engine {

PreferenceStore::PreferenceStore(std::filesystem::path folder)
    : _filePath(std::move(folder) / FileName)
{
    Load();
}

void PreferenceStore::Load()
{
    std::optional<std::string> content;
    try {
        content = ReadWholeFileIfExists(_filePath);
    } catch (const std::system_error& error) {
        SetAside(error.code().message());
        return;
    }
    if (!content) {
        return;
    }
    nlohmann::json document = nlohmann::json::parse(*content, nullptr, false);
    if (document.is_discarded()) {
        SetAside(content->empty() ? "the file is empty" : "the file is not valid JSON");
        return;
    }
    if (!document.is_object()) {
        SetAside(std::string("the file holds a JSON ") + document.type_name() + ", not an object");
        return;
    }
    std::map<std::string, std::string, std::less<>> values;
    for (auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            SetAside("the value of key '" + key + "' is a JSON " + value.type_name() + ", not a string");
            return;
        }
        values.emplace(key, value.get<std::string>());
    }
    _values = std::move(values);
}

void PreferenceStore::SetAside(std::string_view fault)
{
    std::filesystem::path asidePath;
    for (int number = 1;; ++number) {
        asidePath = _filePath;
        asidePath += ".corrupt-" + std::to_string(number);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(asidePath, error))) {
            break;
        }
    }
    std::error_code renameError;
    std::filesystem::rename(_filePath, asidePath, renameError);
    std::string line = "preferences: cannot use '" + _filePath.string() + "': " + std::string(fault) + "; ";
    if (renameError) {
        line += "it could not be moved aside (" + renameError.message() + "); ";
    } else {
        line += "moved it aside to '" + asidePath.filename().string() + "'; ";
    }
    line += "starting with an empty store";
    Log::Error(line);
}

std::optional<std::string> PreferenceStore::TryGetString(std::string_view key) const
{
    auto found = _values.find(key);
    if (found == _values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const
{
    auto found = _values.find(key);
    return found == _values.end() ? std::string(defaultValue) : found->second;
}

bool PreferenceStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

void PreferenceStore::SetString(std::string_view key, std::string_view value)
{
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
    WriteFileAtomically(_filePath, document.dump());
    _dirty = false;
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
    }
}

}  // namespace engine
