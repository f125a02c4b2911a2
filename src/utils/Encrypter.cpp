/*
 * Scrambles text into digit triples by XOR with a repeating word, and turns stored numbers to and
 * from text. XOR undoes itself, so Decrypt needs just the same word and the same byte index that
 * Encipher used. Decoded bytes are then made valid UTF-8, and the number variants parse that text
 * strictly, throwing on anything left over.
 */
#include "utils/Encrypter.h"

#include <charconv>
#include <stdexcept>

#include "engine/core/Utf8.h"

namespace oboro {

Encrypter::Encrypter(std::string_view key)
    : _key(String2Bytes(key))
{
    // An empty word would make the index modulo in Encipher and Decrypt divide by zero.
    if (_key.empty()) {
        throw std::invalid_argument("keyにはなにかしらの文字を指定してください");
    }
}

std::string Encrypter::Encipher(std::string_view value) const
{
    std::string result;
    result.resize(value.size() * 3);
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The cast keeps bytes above 127 from turning negative. Example: 'A' (65) with a word byte
        // 'k' (107) gives 42, written as 0, 4, 2, so "042".
        unsigned x = static_cast<std::uint8_t>(value[i]) ^ _key[i % _key.size()];
        result[i * 3] = static_cast<char>('0' + x / 100);
        result[i * 3 + 1] = static_cast<char>('0' + x / 10 % 10);
        result[i * 3 + 2] = static_cast<char>('0' + x % 10);
    }
    return result;
}

std::string Encrypter::Decrypt(std::string_view value) const
{
    // Whole triples only: seven characters give two bytes and the seventh is dropped; fewer than
    // three give an empty string.
    std::size_t count = value.size() / 3;
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned number = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            char c = value[i * 3 + j];
            if (c < '0' || c > '9') {
                throw std::invalid_argument("Scrambled text is not decimal digit triples: \"" +
                                            std::string(value.substr(i * 3, 3)) + "\" at position " +
                                            std::to_string(i * 3) + ".");
            }
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        // Three digits reach 999, but Encipher writes at most 255. Without this check the cast
        // below would quietly reduce 300 to 44 before the word is applied.
        if (number > 255) {
            throw std::out_of_range("Scrambled text has a value above 255: \"" + std::string(value.substr(i * 3, 3)) +
                                    "\" at position " + std::to_string(i * 3) + ".");
        }
        bytes[i] = static_cast<std::uint8_t>(number ^ _key[i % _key.size()]);
    }
    return Bytes2String(bytes);
}

int Encrypter::DecryptInt(std::string_view value) const { return ParseStoredInt(Decrypt(value)); }

double Encrypter::DecryptFloat(std::string_view value) const { return ParseStoredFloat(Decrypt(value)); }

std::vector<std::uint8_t> Encrypter::String2Bytes(std::string_view value)
{
    return std::vector<std::uint8_t>(value.begin(), value.end());
}

std::string Encrypter::Bytes2String(const std::vector<std::uint8_t>& value)
{
    // What is not UTF-8 (a wrong word gives such bytes) becomes U+FFFD, so
    // the result is always valid text.
    std::string_view raw(reinterpret_cast<const char*>(value.data()), value.size());
    std::string result;
    result.reserve(raw.size());
    // DecodeUtf8 reports through length how many bytes it used, and the loop advances by that
    // much, so it has to be at least 1.
    for (std::size_t offset = 0, length = 0; offset < raw.size(); offset += length) {
        engine::AppendUtf8(result, engine::DecodeUtf8(raw, offset, length));
    }
    return result;
}

int ParseStoredInt(std::string_view text)
{
    std::string_view digits = text;
    // std::from_chars accepts a minus sign but no plus, so "+5" is read as "5".
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up: "12a" stops at the letter and is refused, as are a leading
    // space and a number too large for int.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("Stored value is not an integer: \"" + std::string(text) + "\".");
    }
    return value;
}

double ParseStoredFloat(std::string_view text)
{
    double value = 0;
    // Unlike the integer version no plus is removed, so "+1.5" is refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("Stored value is not a number: \"" + std::string(text) + "\".");
    }
    return value;
}

std::string FormatStoredFloat(double value)
{
    char buffer[64];
    // Without a precision std::to_chars writes the shortest text that reads back as the same
    // double, such as "0.1"; that fits well within 64 characters.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

}  // namespace oboro
