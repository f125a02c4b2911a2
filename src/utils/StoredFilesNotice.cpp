#include "utils/StoredFilesNotice.h"

#include "ads/MobileAdsManager.h"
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

std::optional<std::string> StoredFilesNotice()
{
    if (engine::StoredFileReport::Recoveries().empty()) {
        return std::nullopt;
    }
    return engine::StoredFileReport::AnyReset() ? ResetNotice : RestoredNotice;
}

void AcknowledgeStoredFilesNotice() { engine::StoredFileReport::Clear(); }

}  // namespace oboro
