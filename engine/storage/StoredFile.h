#pragma once
// Stored files that never lose the player's progress.
//
// Every stored file (the preference file, each save record) is written with
// WriteFileAtomically, keeping the content it replaces as its previous
// generation, and with a check file beside each (FileCheck.h). Reading goes
// through ReadStoredFile: when the current file cannot be read (not a
// regular file, too large, unreadable), its content does not pass the
// caller's check (truncated, garbage, the wrong type), or it does not match
// its check file (a flipped bit that still parses), it
// is renamed aside to "<file>.corrupt-<n>" (the first free n) and the
// previous generation is tried the same way. A previous generation that
// reads is put back in place and its content returned: the file is
// "restored". When neither reads, the file reads as missing: it is "reset".
// A file with a write pending (StoredFileWrites below) reads as the bytes
// waiting to be written. Either way an error line names the file and the fault, and the outcome is
// noted in the start-up report below, which the title screen shows the
// player. A missing current file is simply missing, with no fallback: only
// what was there and did not read is replaced.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/Files.h"

namespace engine {

enum class StoredFileOutcome { Restored, Reset };

struct StoredFileRecovery {
    std::filesystem::path File;
    StoredFileOutcome Outcome;
    // What was wrong with the current file.
    std::string Fault;
};

// The recoveries made since the program started, oldest first. Frame-loop
// thread only.
class StoredFileReport {
public:
    static const std::vector<StoredFileRecovery>& Recoveries();
    static bool AnyReset();
    static void Add(StoredFileRecovery recovery);
    // Forgets the recoveries (tests, and the title once it has told them).
    static void Clear();
};

struct StoredFileRead {
    // The file's bytes, its previous generation's when restored; nullopt
    // when missing or reset.
    std::optional<std::string> Content;
    std::optional<StoredFileOutcome> Recovery;
};

// Reads `file`, falling back to `previous` as described above. `check` is
// given the bytes and throws std::exception saying what is wrong with them;
// it may keep what it parsed. `what` starts the log lines ("preferences",
// "save record"). Files over `sizeLimit` bytes do not read.
StoredFileRead ReadStoredFile(const std::filesystem::path& file, const std::filesystem::path& previous,
    std::string_view what, const std::function<void(const std::string&)>& check, std::uintmax_t sizeLimit);

// Writes of stored files that must not lose what they write.
//
// Write stores `bytes` as `file` (WriteFileAtomically, keeping `previous`);
// when that fails (a full or read-only folder, a linked folder) the bytes are
// kept in memory instead: ReadStoredFile of the file gives them, every
// RetryPending (the application calls it at the end of each frame) tries
// the write again, and one error line says so until the file is written.
// The preference store keeps and retries its own changes and tells its
// failures here too (NoteFailed, NoteWritten), so Failing() answers for
// every stored file: whether any change waits for a write that fails.
// Safe from any thread (the reading progress is saved off the frame thread).
class StoredFileWrites {
public:
    static void Write(const std::filesystem::path& file, const std::filesystem::path& previous, std::string bytes,
        std::string_view what, PreviousGeneration keep = PreviousGeneration::Keep);
    // The bytes waiting to be written as `file`, if any.
    static std::optional<std::string> Pending(const std::filesystem::path& file);
    static void RetryPending();
    static void NoteFailed(const std::filesystem::path& file);
    static void NoteWritten(const std::filesystem::path& file);
    static bool Failing();
    // Forgets every pending write and failure (tests).
    static void Clear();
};

// "<file>.corrupt-<n>" with the first n that names nothing.
std::filesystem::path FreeAsideName(const std::filesystem::path& file);

// Renames `file` aside to "<file>.corrupt-<n>"; returns the new name, or
// an empty path when it could not be moved (the reason in `failure`).
std::filesystem::path SetFileAside(const std::filesystem::path& file, std::string& failure);

}  // namespace engine
