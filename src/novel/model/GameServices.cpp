// The game's side of ModelServices.h: the one place where the novel model
// meets the advertising manager and the scrambled preferences.
#include "ads/MobileAdsManager.h"
#include "novel/model/ModelServices.h"
#include "utils/EncryptedPreferences.h"

namespace oboro {
namespace {

class ManagerAdRemovalQuery final : public IAdRemovalQuery {
public:
    bool IsAdvertisingRemoved() override { return MobileAdsManager::IsDeletedAdQuery()(); }
};

class EncryptedPreferenceStore final : public IPreferenceStore {
public:
    void SetString(std::string_view key, std::string_view value) override { EncryptedPreferences::SetString(key, value); }
    void SetInt(std::string_view key, int value) override { EncryptedPreferences::SetInt(key, value); }
    int GetInt(std::string_view key, int defaultValue) override { return EncryptedPreferences::GetInt(key, defaultValue); }
    bool HasKey(std::string_view key) override { return EncryptedPreferences::HasKey(key); }
    void DeleteKey(std::string_view key) override { EncryptedPreferences::DeleteKey(key); }
};

}  // namespace

IAdRemovalQuery& GameAdRemovalQuery()
{
    static ManagerAdRemovalQuery query;
    return query;
}

IPreferenceStore& GamePreferenceStore()
{
    static EncryptedPreferenceStore store;
    return store;
}

}  // namespace oboro
