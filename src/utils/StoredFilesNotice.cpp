#include "utils/StoredFilesNotice.h"

#include <algorithm>

#include "ads/MobileAdsManager.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"
#include "utils/SaveCatalogue.h"

namespace oboro {

void CheckStoredFilesAtStart()
{
    EncryptedPreferences::CheckStoredValues();
    JsonClient::Load<MobileAdsManager::AdSaveData>(SaveCatalogue::AdSaveKey, true);
    JsonClient::Load<ItemList>(SaveCatalogue::ItemSaveKey, true);
}

std::optional<std::string> StoredFilesNotice(const ChapterCaptionLookup& chapterCaption)
{
    const auto& recoveries = engine::StoredFileReport::Recoveries();
    if (recoveries.empty()) {
        return std::nullopt;
    }
    if (engine::StoredFileReport::AnyReset()) {
        return ResetNotice;
    }
    auto restored = [&recoveries](const std::filesystem::path& file) {
        return std::any_of(recoveries.begin(), recoveries.end(),
                           [&file](const engine::StoredFileRecovery& recovery) { return recovery.File == file; });
    };
    bool preferences = std::any_of(recoveries.begin(), recoveries.end(), [](const engine::StoredFileRecovery& recovery) {
        return recovery.File.filename() == engine::PreferenceStore::FileName;
    });
    std::string notice = RestoredNotice;
    if (preferences) {
        std::string chapter = EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter);
        std::string caption = chapterCaption ? chapterCaption(chapter) : std::string();
        std::string line = RestoredChapterNotice;
        line.replace(line.find("{0}"), 3, caption.empty() ? chapter : caption);
        notice += "\n" + line;
    }
    if (restored(JsonClient::FilePathOf(SaveCatalogue::ItemSaveKey, true))) {
        notice += std::string("\n") + RestoredItemsNotice;
    }
    if (restored(JsonClient::FilePathOf(SaveCatalogue::AdSaveKey, true))) {
        notice += std::string("\n") + RestoredAdCountNotice;
    }
    return notice;
}

void AcknowledgeStoredFilesNotice() { engine::StoredFileReport::Clear(); }

}  // namespace oboro
