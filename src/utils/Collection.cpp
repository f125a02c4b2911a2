#include "utils/Collection.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

namespace oboro {
namespace {

bool InsertSorted(std::vector<std::string>& list, std::string_view name)
{
    auto at = std::lower_bound(list.begin(), list.end(), name);
    if (at != list.end() && *at == name) {
        return false;
    }
    list.insert(at, std::string(name));
    return true;
}

bool ContainsSorted(const std::vector<std::string>& list, std::string_view name)
{
    return std::binary_search(list.begin(), list.end(), name);
}

std::vector<std::string> SortedNames(const std::vector<std::string>& names, const char* member)
{
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::string& name : names) {
        if (name.empty()) {
            throw std::runtime_error(std::string("\"") + member + "\" holds an empty name");
        }
        InsertSorted(sorted, name);
    }
    return sorted;
}

}  // namespace

bool Collection::AddEnding(std::string_view name) { return !name.empty() && InsertSorted(_endings, name); }

bool Collection::AddPicture(std::string_view path) { return !path.empty() && InsertSorted(_pictures, path); }

bool Collection::HasEnding(std::string_view name) const { return ContainsSorted(_endings, name); }

bool Collection::HasPicture(std::string_view path) const { return ContainsSorted(_pictures, path); }

Collection::Record Collection::ToRecord() const { return {std::max(_version, CurrentVersion), _endings, _pictures}; }

Collection Collection::FromRecord(const Record& record)
{
    if (record.version < 1) {
        throw std::runtime_error("the version " + std::to_string(record.version) + " is not one this game wrote");
    }
    Collection collection;
    collection._version = record.version;
    collection._endings = SortedNames(record.endings, "endings");
    collection._pictures = SortedNames(record.pictures, "pictures");
    return collection;
}

Collection Collection::Load()
{
    try {
        if (std::optional<Record> record = JsonClient::Load<Record>(Key, true)) {
            return FromRecord(*record);
        }
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("The collection (endings and pictures seen) does not read: ") + error.what());
    }
    return {};
}

void Collection::Save(const Collection& collection)
{
    if (collection.IsFromNewerVersion()) {
        engine::Log::Warning("The collection was written by a newer version (" + std::to_string(collection._version) +
                             "); it is kept as it is");
        return;
    }
    JsonClient::Save(Key, collection.ToRecord(), true);
}

}  // namespace oboro
