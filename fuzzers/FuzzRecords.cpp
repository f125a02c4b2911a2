// The JSON records and the start-up settings. The first byte picks what the
// rest is: the advertising record or the item list, scrambled (the rest is
// scrambled first, so the JSON parser sees it) or plain, or the raw bytes of
// a scrambled record's file, or the start-up settings asset.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BuildSettings.h"
#include "FuzzStoredFiles.h"
#include "ads/MobileAdsManager.h"
#include "game_initializer/InitializerSetting.h"
#include "utils/Encrypter.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietLog();
    oboro::JsonClient::UseDataFolder(fuzz::DataFolder());
    return 0;
}

namespace {

template <class Record>
void LoadRecord(std::string_view key, std::string_view rest, int mode)
{
    static const oboro::Encrypter word(oboro::BuildSettings::SaveFileWord);
    std::string name = mode == 2 ? std::string(key) : word.Encipher(key);
    std::string content = mode == 0 ? word.Encipher(rest) : std::string(rest);
    fuzz::PlaceFile("AppData/" + name + ".txt", content);
    oboro::JsonClient::Load<Record>(key, mode != 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::ResetDataFolder();
    switch (data[0] % 7) {
    case 0: LoadRecord<oboro::MobileAdsManager::AdSaveData>("AdKey", rest, 0); break;
    case 1: LoadRecord<oboro::ItemList>("Item", rest, 0); break;
    case 2: LoadRecord<oboro::MobileAdsManager::AdSaveData>("AdKey", rest, 1); break;
    case 3: LoadRecord<oboro::ItemList>("Item", rest, 1); break;
    case 4: LoadRecord<oboro::MobileAdsManager::AdSaveData>("AdKey", rest, 2); break;
    case 5: LoadRecord<oboro::ItemList>("Item", rest, 2); break;
    default:
        try {
            oboro::InitializerSetting::FromJson(rest);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
