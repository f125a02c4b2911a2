// The unscrambling of stored text with both words: whatever the stored text,
// Decrypt gives valid UTF-8 or a clear error, and scrambling any valid text
// and unscrambling it gives it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BuildSettings.h"
#include "engine/storage/TextEncoding.h"
#include "utils/Encrypter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::string_view word : {oboro::BuildSettings::PreferenceWord, oboro::BuildSettings::SaveFileWord}) {
        oboro::Encrypter encrypter(word);
        try {
            std::string plain = encrypter.Decrypt(input);
            if (!engine::IsValidUtf8(plain)) {
                std::abort();
            }
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        try {
            encrypter.DecryptInt(input);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        try {
            encrypter.DecryptFloat(input);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        if (engine::IsValidUtf8(input)) {
            std::string stored = encrypter.Encipher(input);
            if (stored.size() != input.size() * 3 || encrypter.Decrypt(stored) != input) {
                std::abort();
            }
        }
    }
    try {
        oboro::Encrypter word(input);
        word.Decrypt(word.Encipher("NovelData/Chapter0"));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
