#include "utils/EncryptedPreferences.h"

#include <memory>
#include <stdexcept>

#include "BuildSettings.h"
#include "engine/storage/PreferenceStore.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

engine::PreferenceStore* store = nullptr;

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

std::string ReadScrambled(std::string_view key)
{
    return Store().GetString(CurrentEncrypter().Encipher(key));
}

}  // namespace

void EncryptedPreferences::UseStore(engine::PreferenceStore* preferenceStore) { store = preferenceStore; }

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

void EncryptedPreferences::SetInt(std::string_view key, int value) { SetString(key, std::to_string(value)); }

void EncryptedPreferences::SetFloat(std::string_view key, double value) { SetString(key, FormatStoredFloat(value)); }

std::string EncryptedPreferences::GetString(std::string_view key, std::string_view defaultValue)
{
    std::string scrambled = ReadScrambled(key);
    return scrambled.empty() ? std::string(defaultValue) : CurrentEncrypter().Decrypt(scrambled);
}

std::optional<std::string> EncryptedPreferences::GetString(std::string_view key)
{
    std::string scrambled = ReadScrambled(key);
    if (scrambled.empty()) {
        return std::nullopt;
    }
    return CurrentEncrypter().Decrypt(scrambled);
}

int EncryptedPreferences::GetInt(std::string_view key, int defaultValue)
{
    std::string scrambled = ReadScrambled(key);
    return scrambled.empty() ? defaultValue : CurrentEncrypter().DecryptInt(scrambled);
}

double EncryptedPreferences::GetFloat(std::string_view key, double defaultValue)
{
    std::string scrambled = ReadScrambled(key);
    return scrambled.empty() ? defaultValue : CurrentEncrypter().DecryptFloat(scrambled);
}

bool EncryptedPreferences::HasKey(std::string_view key) { return Store().HasKey(CurrentEncrypter().Encipher(key)); }

void EncryptedPreferences::DeleteKey(std::string_view key) { Store().DeleteKey(CurrentEncrypter().Encipher(key)); }

void EncryptedPreferences::DeleteAll() { Store().DeleteAll(); }

void EncryptedPreferences::Save() { Store().Save(); }

}  // namespace oboro
