#include "utils/GameData.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/storage/ResourceRoot.h"
#include "utils/GameServices.h"

namespace oboro {
namespace {

nlohmann::json ParseObject(const std::string& text, const char* file)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Thrown again with the file's name in front, which the parser was not given.
        throw std::runtime_error(std::string(file) + " is not valid JSON: " + error.what());
    }
    // A bare array or number is valid JSON as well, so the outer shape needs its own check.
    if (!json.is_object()) {
        throw std::runtime_error(std::string(file) + " is not a JSON object");
    }
    return json;
}

const nlohmann::json& ArrayMember(const nlohmann::json& json, const char* name, const char* file)
{
    // The contains test must come first: operator[] on a const object with a missing key is
    // undefined behaviour.
    if (!json.contains(name) || !json[name].is_array()) {
        throw std::runtime_error(std::string(file) + " has no \"" + name + "\" array");
    }
    // Refers into the caller's document, which must stay alive while the array is walked.
    return json[name];
}

std::string StringMember(const nlohmann::json& entry, const char* name, const char* file, std::size_t index)
{
    // The order matters here too: an entry that is not an object is refused before it is indexed.
    if (!entry.is_object() || !entry.contains(name) || !entry[name].is_string()) {
        throw std::runtime_error(std::string(file) + ": entry " + std::to_string(index) + " has no string \"" + name +
                                 "\"");
    }
    return entry[name].get<std::string>();
}

template <class Result, class Parse>
Result LoadWith(const GameServices& services, const char* path, Parse parse)
{
    try {
        return parse(ReadDataText(services, path));
    } catch (const std::exception& error) {
        engine::Log::Error(std::string(path) + " cannot be read: " + error.what());
        return {};
    }
}

}  // namespace

std::string ReadDataText(const GameServices& services, const char* path)
{
    const engine::ResourceRoot* resources = services.Resources;
    if (resources == nullptr) {
        throw std::runtime_error("the game has no resource folder");
    }
    return resources->ReadText(path);
}

std::vector<ChapterEntry> ParseChapterList(const std::string& text)
{
    nlohmann::json json = ParseObject(text, ChapterListPath);
    std::vector<ChapterEntry> chapters;
    std::size_t index = 0;
    for (const auto& entry : ArrayMember(json, "chapters", ChapterListPath)) {
        // Braced initialisers run left to right, so an entry lacking both members is reported for
        // its "chapterPath".
        chapters.push_back({StringMember(entry, "chapterPath", ChapterListPath, index),
                            StringMember(entry, "caption", ChapterListPath, index)});
        // The path doubles as the preference key for a reached chapter, so an empty one could not
        // identify its chapter.
        if (chapters.back().chapterPath.empty()) {
            throw std::runtime_error(std::string(ChapterListPath) + ": entry " + std::to_string(index) +
                                     " has an empty \"chapterPath\"");
        }
        // Counts from zero, so a fault in the third entry is reported as entry 2.
        ++index;
    }
    return chapters;
}

std::vector<ItemEntry> ParseItemCatalogue(const std::string& text)
{
    nlohmann::json json = ParseObject(text, ItemCataloguePath);
    std::vector<ItemEntry> items;
    std::size_t index = 0;
    for (const auto& entry : ArrayMember(json, "items", ItemCataloguePath)) {
        // All four members must be strings, but unlike a chapter's path they may be empty.
        items.push_back({StringMember(entry, "key", ItemCataloguePath, index),
                         StringMember(entry, "sprite", ItemCataloguePath, index),
                         StringMember(entry, "name", ItemCataloguePath, index),
                         StringMember(entry, "description", ItemCataloguePath, index)});
        ++index;
    }
    return items;
}

std::vector<EndingEntry> ParseEndingList(const std::string& text)
{
    nlohmann::json json = ParseObject(text, EndingListPath);
    std::vector<EndingEntry> endings;
    std::size_t index = 0;
    for (const auto& entry : ArrayMember(json, "endings", EndingListPath)) {
        EndingEntry ending{StringMember(entry, "name", EndingListPath, index),
                           StringMember(entry, "chapterPath", EndingListPath, index), 0,
                           StringMember(entry, "still", EndingListPath, index)};
        if (!entry.contains("lineId") || !entry["lineId"].is_number_integer()) {
            throw std::runtime_error(std::string(EndingListPath) + ": entry " + std::to_string(index) +
                                     " has no integer \"lineId\"");
        }
        ending.lineId = entry["lineId"].get<int>();
        if (ending.name.empty()) {
            throw std::runtime_error(std::string(EndingListPath) + ": entry " + std::to_string(index) +
                                     " has an empty \"name\"");
        }
        endings.push_back(std::move(ending));
        ++index;
    }
    return endings;
}

std::vector<ChapterEntry> LoadChapterList(const GameServices& services)
{
    return LoadWith<std::vector<ChapterEntry>>(services, ChapterListPath, ParseChapterList);
}

std::vector<ItemEntry> LoadItemCatalogue(const GameServices& services)
{
    return LoadWith<std::vector<ItemEntry>>(services, ItemCataloguePath, ParseItemCatalogue);
}

std::vector<EndingEntry> LoadEndingList(const GameServices& services)
{
    return LoadWith<std::vector<EndingEntry>>(services, EndingListPath, ParseEndingList);
}

}  // namespace oboro
