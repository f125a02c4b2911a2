#include "engine/storage/FileCheck.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <zlib.h>

#include "engine/storage/Files.h"

namespace engine {
namespace {

constexpr std::string_view Prefix = "crc32 ";
// "crc32 " and three fields of eight digits, two spaces, the line end.
constexpr std::size_t LineLength = 6 + 8 * 3 + 2 + 1;
// The part of the line its own check covers: "crc32 <current> <replaced>".
constexpr std::size_t SelfCheckedLength = 6 + 8 * 2 + 1;

std::string Hex(std::uint32_t value)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    return digits;
}

std::optional<std::uint32_t> ParseHex(std::string_view digits)
{
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

std::filesystem::path CheckFilePath(const std::filesystem::path& file)
{
    std::filesystem::path check = file;
    check += CheckFileSuffix;
    return check;
}

std::uint32_t ContentDigest(std::string_view bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt: feed very large contents in pieces.
    while (!bytes.empty()) {
        std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
        bytes.remove_prefix(piece);
    }
    return static_cast<std::uint32_t>(crc);
}

std::string FormatFileCheck(const FileCheck& check)
{
    std::string line = std::string(Prefix) + Hex(check.Current) + " " + Hex(check.Replaced);
    return line + " " + Hex(ContentDigest(line)) + "\n";
}

std::optional<FileCheck> ParseFileCheck(std::string_view text)
{
    if (text.size() != LineLength || !text.starts_with(Prefix) || text[14] != ' ' || text[23] != ' '
        || text.back() != '\n') {
        return std::nullopt;
    }
    std::optional<std::uint32_t> current = ParseHex(text.substr(6, 8));
    std::optional<std::uint32_t> replaced = ParseHex(text.substr(15, 8));
    std::optional<std::uint32_t> self = ParseHex(text.substr(24, 8));
    if (!current || !replaced || !self || *self != ContentDigest(text.substr(0, SelfCheckedLength))) {
        return std::nullopt;
    }
    return FileCheck{*current, *replaced};
}

FileCheckResult VerifyFileCheck(const std::filesystem::path& file, std::string_view content)
{
    std::optional<std::string> text;
    try {
        text = ReadWholeFileIfExists(CheckFilePath(file), LineLength);
    } catch (const std::system_error&) {
        return {FileCheckVerdict::CheckFileDamaged, {}};
    }
    if (!text) {
        return {FileCheckVerdict::NoCheckFile, {}};
    }
    std::optional<FileCheck> check = ParseFileCheck(*text);
    if (!check) {
        return {FileCheckVerdict::CheckFileDamaged, {}};
    }
    std::uint32_t digest = ContentDigest(content);
    if (check->Accepts(digest)) {
        return {FileCheckVerdict::Matches, {}};
    }
    return {FileCheckVerdict::Mismatch,
            "its CRC-32 is " + Hex(digest) + ", its check file '" + CheckFilePath(file).filename().string()
                + "' expects " + Hex(check->Current)};
}

}  // namespace engine
