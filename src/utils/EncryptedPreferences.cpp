#include "utils/EncryptedPreferences.h"

#include <memory>
#include <stdexcept>

#include "BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

engine::PreferenceStore* store = nullptr;

// Built on first use with the word from the build settings; SetKey later assigns through the
// returned reference.
Encrypter& CurrentEncrypter()
{
    static std::unique_ptr<Encrypter> encrypter = std::make_unique<Encrypter>(BuildSettings::PreferenceWord);
    return *encrypter;
}


engine::PreferenceStore& Store()
{
    if (store == nullptr) {
        throw std::logic_error("EncryptedPreferences has no preference store: call UseStore first.");
    }
    return *store;
}

// A stored value that does not unscramble (or is not what the key holds)
// is damaged. It is never written back, so it never reaches the previous
// generation: the file as it was is copied aside once, and the value is
// replaced by the previous generation's when that one reads ("restored",
// told at the title) or else deleted, so it reads as missing. Either way
// one error line names the key in its stored form and the file.
template <class Parse>
auto RecoverDamaged(const std::string& scrambledKey, const std::string& fault, Parse parse)
    -> std::optional<decltype(parse(std::string()))>
{
    engine::PreferenceStore& store = Store();
    std::filesystem::path aside = store.SetDamagedAside();
    std::optional<std::string> previous = store.PreviousValue(scrambledKey);
    std::optional<decltype(parse(std::string()))> value;
    if (previous && !previous->empty()) {
        try {
            value = parse(*previous);
        } catch (const std::exception&) {
        }
    }
    std::string line = "preferences: the value of key \"" + scrambledKey + "\" in '" + store.FilePath().string() +
                       "' cannot be read (" + fault + ")";
    std::string kept = aside.empty() ? "" : "; the file as it was is kept as '" + aside.filename().string() + "'";
    if (value) {
        store.SetString(scrambledKey, *previous);
        engine::Log::Error(line + "; restored the value of its previous generation (one save older)" + kept);
        engine::StoredFileReport::Add({store.FilePath(), engine::StoredFileOutcome::Restored,
                                       "the value of key \"" + scrambledKey + "\" " + fault});
    } else {
        store.DeleteKey(scrambledKey);
        engine::Log::Error(line + "; it reads as missing" + kept);
    }
    return value;
}

template <class Parse>
auto ReadStored(std::string_view key, Parse parse) -> std::optional<decltype(parse(std::string()))>
{
    std::string scrambledKey = CurrentEncrypter().Encipher(key);
    std::string scrambled = Store().GetString(scrambledKey);
    if (scrambled.empty()) {
        return std::nullopt;
    }
    try {
        return parse(scrambled);
    } catch (const std::exception& error) {
        return RecoverDamaged(scrambledKey, error.what(), parse);
    }
}

}  // namespace

void EncryptedPreferences::UseStore(engine::PreferenceStore* preferenceStore) { store = preferenceStore; }

// Stored data is not rewritten. Keys are scrambled with the word too, so values saved under the
// old word are generally no longer found under their plain keys.
void EncryptedPreferences::SetKey(std::string_view key)
{
    // Construct first: a refused word leaves the old one in force.
    Encrypter next(key);
    CurrentEncrypter() = next;
}

void EncryptedPreferences::SetString(std::string_view key, std::string_view value)
{
    Store().SetString(CurrentEncrypter().Encipher(key), CurrentEncrypter().Encipher(value));
}

// Stored as decimal text: 12 is two characters and so six digits in the store, and GetString on
// that key gives "12".
void EncryptedPreferences::SetInt(std::string_view key, int value) { SetString(key, std::to_string(value)); }

void EncryptedPreferences::SetFloat(std::string_view key, double value) { SetString(key, FormatStoredFloat(value)); }

std::string EncryptedPreferences::GetString(std::string_view key, std::string_view defaultValue)
{
    // The one-argument call picks the optional overload, so this does not call itself.
    return GetString(key).value_or(std::string(defaultValue));
}

std::optional<std::string> EncryptedPreferences::GetCheckedString(
    std::string_view key, const std::function<void(const std::string&)>& validate)
{
    return ReadStored(key, [&validate](const std::string& scrambled) {
        std::string text = CurrentEncrypter().Decrypt(scrambled);
        validate(text);
        return text;
    });
}

void EncryptedPreferences::CheckStoredValues()
{
    for (const std::string& scrambledKey : Store().Keys()) {
        std::string scrambled = Store().GetString(scrambledKey);
        if (scrambled.empty()) {
            continue;
        }
        try {
            CurrentEncrypter().Decrypt(scrambled);
        } catch (const std::exception& error) {
            RecoverDamaged(scrambledKey, error.what(),
                           [](const std::string& text) { return CurrentEncrypter().Decrypt(text); });
        }
    }
}

std::optional<std::string> EncryptedPreferences::GetString(std::string_view key)
{
    return ReadStored(key, [](const std::string& scrambled) { return CurrentEncrypter().Decrypt(scrambled); });
}

int EncryptedPreferences::GetInt(std::string_view key, int defaultValue)
{
    return ReadStored(key, [](const std::string& scrambled) { return CurrentEncrypter().DecryptInt(scrambled); })
        .value_or(defaultValue);
}

double EncryptedPreferences::GetFloat(std::string_view key, double defaultValue)
{
    return ReadStored(key, [](const std::string& scrambled) { return CurrentEncrypter().DecryptFloat(scrambled); })
        .value_or(defaultValue);
}

// Looks for the key without decoding its value, so it can be true where a getter still gives its
// default.
bool EncryptedPreferences::HasKey(std::string_view key) { return Store().HasKey(CurrentEncrypter().Encipher(key)); }

void EncryptedPreferences::DeleteKey(std::string_view key) { Store().DeleteKey(CurrentEncrypter().Encipher(key)); }

void EncryptedPreferences::DeleteAll() { Store().DeleteAll(); }

void EncryptedPreferences::Save() { Store().Save(); }

}  // namespace oboro
