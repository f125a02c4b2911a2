#pragma once
// The integrity check kept beside every stored file.
//
// A stored file (the preference file, a save record, and each of their
// previous generations) has a check file beside it, its own name followed
// by ".check", holding the CRC-32 of its content. The stored file itself is
// left exactly as it always was, so an install from before the check files
// still reads (a stored file without a check file is read as before), and
// whatever reads the stored files needs nothing new.
//
// One line of text, "crc32 <current> <replaced> <self>\n", eight lower-case
// hex digits each: the content written, the content it replaced, and the
// CRC-32 of the line up to that point. The check file is put in place just
// before its stored file is renamed over the old one, so a kill between the
// two leaves the old content with a check file that still names it; either
// content reads. The last field tells a damaged check file from damaged
// content: a check file that fails its own check is ignored (the content is
// read as if it had none) rather than costing the player a save.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::string_view CheckFileSuffix = ".check";

std::filesystem::path CheckFilePath(const std::filesystem::path& file);

std::uint32_t ContentDigest(std::string_view bytes);

struct FileCheck {
    std::uint32_t Current = 0;
    std::uint32_t Replaced = 0;

    bool Accepts(std::uint32_t digest) const { return digest == Current || digest == Replaced; }
};

std::string FormatFileCheck(const FileCheck& check);
// nullopt when the text is not a check line or fails its own check.
std::optional<FileCheck> ParseFileCheck(std::string_view text);

enum class FileCheckVerdict {
    Matches,
    // No check file (an older install): nothing to compare with.
    NoCheckFile,
    // The check file is there but damaged itself; it is not used.
    CheckFileDamaged,
    Mismatch,
};

struct FileCheckResult {
    FileCheckVerdict Verdict;
    // For a mismatch: what was found and what the check file expects.
    std::string Detail;
};

// Compares `content`, read from `file`, with the check file beside it.
FileCheckResult VerifyFileCheck(const std::filesystem::path& file, std::string_view content);

}  // namespace engine
