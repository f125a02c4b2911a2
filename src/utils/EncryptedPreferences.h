#pragma once
// The game's only way into the preference store: every key and every value
// is scrambled on the way in and unscrambled on the way out.
//
// The store itself belongs to the application (it lives in the data folder
// and is flushed at the end of every frame); UseStore points the facade at
// it. Keys are plain game keys ("Chapter", "NovelData/Chapter3",
// "NovelData/Chapter5-2:12"); see SaveCatalogue.h for the list.
//
// A stored value that does not unscramble (not digit triples, a triple above
// 255) or, for GetInt and GetFloat, whose plain text is not a number, is
// damaged, and one damaged value never stops the play: the previous
// generation's value of the key is used when it reads (and the title tells
// the player it was restored), else the value reads as missing and the
// getter gives its default. The damaged value is never written back, so the
// previous generation keeps the last good one; the file as it was is copied
// aside ("preferences.json.corrupt-<n>"), and one error line names the
// stored (scrambled) key and the preference file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class PreferenceStore;
}

namespace oboro {

class EncryptedPreferences {
public:
    static void UseStore(engine::PreferenceStore* store);

    // Replaces the scrambling word. An empty word is refused
    // (std::invalid_argument) and the old word stays.
    static void SetKey(std::string_view key);

    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, double value);

    // Absent and empty values give the default.
    static std::string GetString(std::string_view key, std::string_view defaultValue);
    // Absent (or empty) gives nullopt: the store's "null string".
    static std::optional<std::string> GetString(std::string_view key);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static double GetFloat(std::string_view key, double defaultValue = 0);

    // GetString, with `validate` saying (by throwing std::exception) that
    // the plain text is not what the key holds: then the value is damaged
    // like one that does not unscramble.
    static std::optional<std::string> GetCheckedString(
        std::string_view key, const std::function<void(const std::string&)>& validate);
    // Looks at every stored value once (the start-up check), so a damaged
    // one is dealt with before any save could keep it.
    static void CheckStoredValues();

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static void Save();
};

}  // namespace oboro
