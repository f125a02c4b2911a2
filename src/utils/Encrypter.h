#pragma once
// Reversible scrambling of stored text.
//
// A scrambled text is ASCII decimal digits, three per UTF-8 byte of the plain
// text: byte i is XORed with byte (i mod n) of the word and written as 000 to
// 255. The preference store and the save files use two different words.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oboro {

class Encrypter {
public:
    explicit Encrypter(std::string_view key);

    // The empty string for an empty value.
    std::string Encipher(std::string_view value) const;
    // The plain text; an empty value gives the empty string. Characters past
    // the last whole triple are ignored. Throws std::invalid_argument for a
    // triple that is not three digits and std::out_of_range for one above
    // 255. Bytes that do not form UTF-8 are decoded as U+FFFD.
    std::string Decrypt(std::string_view value) const;
    // Decrypt, then parse; std::invalid_argument names the text on failure.
    int DecryptInt(std::string_view value) const;
    double DecryptFloat(std::string_view value) const;

    static std::vector<std::uint8_t> String2Bytes(std::string_view value);
    static std::string Bytes2String(const std::vector<std::uint8_t>& value);

private:
    std::vector<std::uint8_t> _key;
};

// Number parsing and printing shared with the preference facade.
int ParseStoredInt(std::string_view text);
double ParseStoredFloat(std::string_view text);
std::string FormatStoredFloat(double value);

}  // namespace oboro
