// The preference file: any bytes in preferences.json (and, split off at the
// first NUL, in its previous generation) load into a store or are set aside,
// and the game's reads through the scrambled facade never throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzStoredFiles.h"
#include "engine/storage/PreferenceStore.h"
#include "utils/EncryptedPreferences.h"
#include "utils/SaveCatalogue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    fuzz::ResetDataFolder();
    fuzz::PlaceFile("preferences.json", input.substr(0, split));
    if (split != std::string_view::npos) {
        fuzz::PlaceFile("Previous/preferences.json", input.substr(split + 1));
    }
    engine::PreferenceStore store(fuzz::DataFolder());
    oboro::EncryptedPreferences::UseStore(&store);
    using namespace oboro;
    EncryptedPreferences::GetString(SaveCatalogue::ChapterKey, SaveCatalogue::FirstChapter);
    EncryptedPreferences::GetInt("NovelData/Chapter3");
    EncryptedPreferences::GetInt(SaveCatalogue::NayaCounter);
    EncryptedPreferences::GetInt(SaveCatalogue::ChoiceMaskKey("NovelData/Chapter5-2", 12));
    EncryptedPreferences::GetFloat("volume");
    EncryptedPreferences::HasKey(SaveCatalogue::SelectableNayaFlag);
    EncryptedPreferences::SetInt("NovelData/Chapter1", 1);
    store.FlushIfDirty();
    // What was saved reads back.
    engine::PreferenceStore reloaded(fuzz::DataFolder());
    EncryptedPreferences::UseStore(&reloaded);
    if (EncryptedPreferences::GetInt("NovelData/Chapter1") != 1) {
        std::abort();
    }
    EncryptedPreferences::UseStore(nullptr);
    return 0;
}
