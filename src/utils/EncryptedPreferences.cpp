/*
 * Scrambles keys and values on their way to the preference store and reverses this on reading.
 * Numbers are written as text through SetString; the getters share ReadStored, which turns an
 * empty or unreadable value into nullopt for the default to replace. The store pointer and the
 * encrypter are shared by all calls, so UseStore has to come before any read, write or Save.
 */
#include "utils/EncryptedPreferences.h"

#include <memory>
#include <set>
#include <stdexcept>

#include "BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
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

// A stored value that does not unscramble (or is not the number asked for)
// reads as missing, so one damaged value never stops the play. It is logged
// once per stored key, with the key in its stored form and the file.
template <class Parse>
auto ReadStored(std::string_view key, Parse parse) -> std::optional<decltype(parse(std::string()))>
{
    // The same key and word give the same digits each time, which is what lets a scrambled key be
    // looked up.
    std::string scrambledKey = CurrentEncrypter().Encipher(key);
    // Stays outside the try block, so a store that was not set throws to the caller and does not
    // pass for a damaged value.
    std::string scrambled = Store().GetString(scrambledKey);
    // An empty value is scrambled to an empty string, so it cannot be told from an absent one
    // here.
    if (scrambled.empty()) {
        return std::nullopt;
    }
    try {
        return parse(scrambled);
    } catch (const std::exception& error) {
        static std::set<std::string, std::less<>> reported;
        // The file path is part of the entry, so the same key in another preference file is
        // reported separately.
        if (reported.insert(Store().FilePath().string() + "\n" + scrambledKey).second) {
            engine::Log::Error("preferences: the value of key \"" + scrambledKey + "\" in '" +
                               Store().FilePath().string() + "' cannot be read (" + error.what() +
                               "); it reads as missing");
        }
        return std::nullopt;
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
