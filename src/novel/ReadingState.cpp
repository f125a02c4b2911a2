#include "novel/ReadingState.h"

#include <deque>
#include <set>

#include "csv_reader/CsvReader.h"
#include "engine/storage/ResourceRoot.h"
#include "novel/model/Chapter.h"
#include "utils/EncryptedPreferences.h"
#include "utils/GameData.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {

std::vector<std::string> ReadStoryStateKeys(const engine::ResourceRoot& resources)
{
    std::set<std::string> keys = FixedStoryStateKeys();
    std::deque<std::string> toRead{std::string(SaveCatalogue::FirstChapter)};
    // The chapter list adds the chapters a story reaches only by a pick;
    // without one the chapters gone to are found all the same.
    for (const ChapterEntry& entry : ReadChapterList(resources)) {
        toRead.push_back(entry.chapterPath);
    }
    std::set<std::string> seen;
    while (!toRead.empty()) {
        std::string path = std::move(toRead.front());
        toRead.pop_front();
        if (path.empty() || !seen.insert(path).second) {
            continue;
        }
        Chapter chapter(path, 0);
        try {
            CsvReader(resources).Read(path, chapter);
        } catch (const std::exception&) {
            continue;
        }
        AddStoryStateKeys(path, chapter.Values(), keys);
        for (const Conversation& line : chapter.Values()) {
            for (const ConversationMethod& method : line.Methods) {
                if ((method.Name == "ChapterGoto" || method.Name == "ChapterGotoWithAd") && !method.Args.empty()) {
                    toRead.push_back(method.Args[0]);
                } else if (method.Name == "ChapterGotoByFlag" && method.Args.size() >= 3) {
                    toRead.push_back(method.Args[1]);
                    toRead.push_back(method.Args[2]);
                }
            }
        }
    }
    return {keys.begin(), keys.end()};
}

std::vector<ChapterEntry> ReadChapterList(const engine::ResourceRoot& resources)
{
    try {
        if (std::optional<std::string> list = resources.TryReadText(ChapterListPath)) {
            return ParseChapterList(*list);
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::vector<StoredValue> ReadStoredValues(const std::vector<std::string>& keys)
{
    std::vector<StoredValue> values;
    values.reserve(keys.size());
    for (const std::string& key : keys) {
        values.push_back({key, EncryptedPreferences::GetString(key)});
    }
    return values;
}

std::vector<std::string> ReadHeldItems()
{
    std::optional<ItemList> items = JsonClient::Load<ItemList>(SaveCatalogue::ItemSaveKey, true);
    return items ? std::move(items->values) : std::vector<std::string>{};
}

void RestoreStores(const ReadingSnapshot& snapshot)
{
    for (const StoredValue& value : snapshot.Values) {
        if (value.Value) {
            EncryptedPreferences::SetString(value.Key, *value.Value);
        } else if (EncryptedPreferences::HasKey(value.Key)) {
            EncryptedPreferences::DeleteKey(value.Key);
        }
    }
    if (ReadHeldItems() != snapshot.Items) {
        JsonClient::Save(SaveCatalogue::ItemSaveKey, ItemList(snapshot.Items), true);
    }
}

}  // namespace oboro
