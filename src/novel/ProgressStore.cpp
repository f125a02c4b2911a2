#include "novel/ProgressStore.h"

#include "engine/core/Log.h"
#include "utils/EncryptedPreferences.h"

namespace oboro {

std::optional<ReadingSnapshot> LoadContinueState()
{
    try {
        std::optional<ProgressRecord> record = JsonClient::Load<ProgressRecord>(ProgressKeys::Continue, true);
        if (!record || record->value.empty()) {
            return std::nullopt;
        }
        return SnapshotFromJson(record->value);
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("The continue state does not read: ") + error.what() +
                           "; continuing from the chapter's start");
        return std::nullopt;
    }
}

void SaveContinueState(const ReadingSnapshot& snapshot)
{
    JsonClient::Save(ProgressKeys::Continue, ProgressRecord{ToJson(snapshot), {}, {}}, true);
}

ReadLines LoadReadLines()
{
    try {
        std::optional<ProgressRecord> record = JsonClient::Load<ProgressRecord>(ProgressKeys::ReadLines, true);
        if (!record || record->value.empty()) {
            return {};
        }
        return ReadLines::FromJson(record->value);
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("The read lines do not read: ") + error.what());
        return {};
    }
}

void SaveReadLines(const ReadLines& lines)
{
    JsonClient::Save(ProgressKeys::ReadLines, ProgressRecord{lines.ToJson(), {}, {}}, true);
}

bool SkipStopsAtUnread()
{
    return EncryptedPreferences::GetString(ProgressKeys::SkipMode, ProgressKeys::SkipReadOnly) != ProgressKeys::SkipAll;
}

void SetSkipStopsAtUnread(bool readOnly)
{
    EncryptedPreferences::SetString(ProgressKeys::SkipMode, readOnly ? ProgressKeys::SkipReadOnly : ProgressKeys::SkipAll);
}

}  // namespace oboro
