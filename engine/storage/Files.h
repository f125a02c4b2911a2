#pragma once
// Whole-file reads and crash-safe whole-file writes.
//
// Everything the game keeps on disk (the preference store, the JSON save
// files) is small and rewritten as a whole, so there is no partial update:
// a write produces a complete new file beside the old one, forces it to the
// disk, and renames it over the old one. A reader, or the next run after a
// crash or a kill, sees either the old content or the new one, never a mix
// and never a truncated file. When any step fails the old file is untouched,
// the half-written temporary file is removed, and an exception names the
// file and the step that failed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Replaces the content of `path` with `bytes`. The folder must exist. Throws
// std::system_error (message names the path) when the write fails.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file. Throws std::system_error naming the path when it
// cannot be opened or read. Only regular files are read: a folder, a FIFO, a
// device or a socket in its place is refused at once, without waiting (a
// FIFO would otherwise block the open for ever). A file larger than
// `sizeLimit` bytes is refused too (EFBIG).
std::string ReadWholeFile(const std::filesystem::path& path, std::uintmax_t sizeLimit = UINTMAX_MAX);

// As ReadWholeFile, but a file that does not exist gives nullopt.
std::optional<std::string> ReadWholeFileIfExists(const std::filesystem::path& path,
    std::uintmax_t sizeLimit = UINTMAX_MAX);

}  // namespace engine
