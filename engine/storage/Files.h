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

// The write of a stored file (StoredFile.h): as above, and
// - the content being replaced becomes the previous generation at
//   `previous` (replacing the one there, by the same atomic rename; its
//   folder is created), unless `keep` says to leave the previous generation
//   as it is (the content being replaced was read as damaged, or is the
//   previous generation itself put back). Keeping it is best effort: when
//   that fails the write still goes on;
// - each of the two files gets its check file (FileCheck.h);
// - no write goes through a symbolic link among the folders below the
//   nearest folder holding both files (the data folder): a linked folder of
//   `path` makes the write fail (ELOOP, naming the folder), a linked folder
//   of `previous` leaves the previous generation unkept, with one error
//   line.
enum class PreviousGeneration { Keep, LeaveAsItIs };
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
    const std::filesystem::path& previous, PreviousGeneration keep = PreviousGeneration::Keep);

// Temporary files are named "." + the file's name + ".tmp-" + 16 random hex
// digits, so no later run, whatever its process id, ever meets the name of
// an earlier one. A run killed mid-write leaves its temporary behind; this
// removes every such leftover in `folder` and says how many. Call it at
// start, before the folder's files are written.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder);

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
