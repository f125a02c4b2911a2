#include "engine/storage/StoredFile.h"

#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"
#include "engine/storage/FileCheck.h"
#include "engine/storage/DataFolders.h"
#include "engine/storage/Files.h"

namespace engine {
namespace {

// A function-local static is built at first use, so the list is ready even when it is reached
// during static initialisation.
std::vector<StoredFileRecovery>& RecoveryList()
{
    static std::vector<StoredFileRecovery> recoveries;
    return recoveries;
}

// Reads one generation. Returns nullopt when the file is missing; throws
// std::runtime_error with the fault when it is there but does not read.
std::optional<std::string> ReadGeneration(const std::filesystem::path& file,
    const std::function<void(const std::string&)>& check, std::uintmax_t sizeLimit)
{
    std::error_code linkError;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file, linkError))) {
        // A link (a dangling one too) would read, and then write, a file
        // outside the data folder; it is not followed.
        throw std::runtime_error("it is a symbolic link; it is not followed");
    }
    std::optional<std::string> content;
    try {
        content = ReadWholeFileIfExists(file, sizeLimit);
    } catch (const std::system_error& error) {
        throw std::runtime_error(error.code() == std::errc::file_too_large
                ? "the file is larger than " + std::to_string(sizeLimit) + " bytes"
                : error.code() == std::errc::invalid_argument ? std::string("it is not a regular file")
                                                              : error.code().message());
    }
    if (!content) {
        return content;
    }
    // What the content holds is judged first, so a file that does not
    // parse says so; one that parses but not as written is damaged too.
    check(*content);
    FileCheckResult verified = VerifyFileCheck(file, *content);
    if (verified.Verdict == FileCheckVerdict::Mismatch) {
        throw std::runtime_error("its content is damaged (" + verified.Detail + ")");
    }
    if (verified.Verdict == FileCheckVerdict::CheckFileDamaged) {
        // The next write of the file replaces it; until then the content is
        // judged by what it holds, as in an install from before the checks.
        static std::set<std::string> reported;
        if (reported.insert(file.string()).second) {
            Log::Warning("'" + CheckFilePath(file).string() + "' is damaged; '" + file.filename().string()
                + "' is read without it");
        }
    }
    return content;
}

struct PendingWrite {
    std::filesystem::path Previous;
    std::string Bytes;
    std::string What;
    PreviousGeneration Keep;
};

struct WriteState {
    // In the order of their first failure, so retries go in that order.
    std::vector<std::pair<std::filesystem::path, PendingWrite>> Pending;
    std::set<std::filesystem::path> Failed;
};

WriteState& Writes()
{
    static WriteState state;
    return state;
}

// The reading progress is saved by a writer thread while the frame thread
// saves items and retries: every use of the pending writes holds this.
std::recursive_mutex& WritesGuard()
{
    static std::recursive_mutex guard;
    return guard;
}

PendingWrite* FindPending(const std::filesystem::path& file)
{
    for (auto& [path, write] : Writes().Pending) {
        if (path == file) {
            return &write;
        }
    }
    return nullptr;
}

// Tries one write; says once when it starts failing and when it works again.
bool TryWrite(const std::filesystem::path& file, const PendingWrite& write)
{
    try {
        EnsureFolder(file.parent_path());
        WriteFileAtomically(file, write.Bytes, write.Previous, write.Keep);
    } catch (const std::exception& error) {
        if (Writes().Failed.insert(file).second) {
            Log::Error(write.What + ": " + error.what() + "; the change is kept and the write retried");
        }
        return false;
    }
    if (Writes().Failed.erase(file) > 0) {
        Log::Info(write.What + ": saved '" + file.string() + "' again");
    }
    return true;
}

}  // namespace

void StoredFileWrites::Write(const std::filesystem::path& file, const std::filesystem::path& previous, std::string bytes,
    std::string_view what, PreviousGeneration keep)
{
    std::lock_guard lock(WritesGuard());
    PendingWrite write{previous, std::move(bytes), std::string(what), keep};
    if (PendingWrite* pending = FindPending(file)) {
        // The disk still holds what the first failed write was to replace,
        // so that write's choice about the previous generation stands.
        write.Keep = pending->Keep;
        *pending = write;
        if (TryWrite(file, *pending)) {
            std::erase_if(Writes().Pending, [&file](const auto& entry) { return entry.first == file; });
        }
        return;
    }
    if (!TryWrite(file, write)) {
        Writes().Pending.emplace_back(file, std::move(write));
    }
}

std::optional<std::string> StoredFileWrites::Pending(const std::filesystem::path& file)
{
    std::lock_guard lock(WritesGuard());
    PendingWrite* pending = FindPending(file);
    return pending ? std::optional<std::string>(pending->Bytes) : std::nullopt;
}

void StoredFileWrites::RetryPending()
{
    std::lock_guard lock(WritesGuard());
    std::erase_if(Writes().Pending, [](const auto& entry) { return TryWrite(entry.first, entry.second); });
}

void StoredFileWrites::NoteFailed(const std::filesystem::path& file)
{
    std::lock_guard lock(WritesGuard());
    Writes().Failed.insert(file);
}

void StoredFileWrites::NoteWritten(const std::filesystem::path& file)
{
    std::lock_guard lock(WritesGuard());
    Writes().Failed.erase(file);
}

bool StoredFileWrites::Failing()
{
    std::lock_guard lock(WritesGuard());
    return !Writes().Failed.empty();
}

void StoredFileWrites::Clear()
{
    std::lock_guard lock(WritesGuard());
    Writes().Pending.clear();
    Writes().Failed.clear();
}

const std::vector<StoredFileRecovery>& StoredFileReport::Recoveries() { return RecoveryList(); }

bool StoredFileReport::AnyReset()
{
    for (const StoredFileRecovery& recovery : RecoveryList()) {
        if (recovery.Outcome == StoredFileOutcome::Reset) {
            return true;
        }
    }
    return false;
}

void StoredFileReport::Add(StoredFileRecovery recovery) { RecoveryList().push_back(std::move(recovery)); }

void StoredFileReport::Clear() { RecoveryList().clear(); }

std::filesystem::path FreeAsideName(const std::filesystem::path& file)
{
    std::filesystem::path asidePath;
    for (int number = 1;; ++number) {
        asidePath = file;
        asidePath += ".corrupt-" + std::to_string(number);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(asidePath, error))) {
            return asidePath;
        }
    }
}

std::filesystem::path SetFileAside(const std::filesystem::path& file, std::string& failure)
{
    std::filesystem::path asidePath = FreeAsideName(file);
    std::error_code renameError;
    std::filesystem::rename(file, asidePath, renameError);
    if (renameError) {
        failure = renameError.message();
        return {};
    }
    return asidePath;
}

StoredFileRead ReadStoredFile(const std::filesystem::path& file, const std::filesystem::path& previous,
    std::string_view what, const std::function<void(const std::string&)>& check, std::uintmax_t sizeLimit)
{
    if (std::optional<std::string> pending = StoredFileWrites::Pending(file)) {
        // Newer than the disk, and written by this program.
        check(*pending);
        return {std::move(*pending), std::nullopt};
    }
    std::string fault;
    try {
        return {ReadGeneration(file, check, sizeLimit), std::nullopt};
    } catch (const std::exception& error) {
        fault = error.what();
    }
    std::string line = std::string(what) + ": cannot use '" + file.string() + "': " + fault + "; ";
    std::string failure;
    std::filesystem::path aside = SetFileAside(file, failure);
    line += aside.empty() ? "it could not be moved aside (" + failure + ")"
                          : "moved it aside to '" + aside.filename().string() + "'";

    std::optional<std::string> restored;
    std::string previousFault;
    if (!previous.empty()) {
        try {
            restored = ReadGeneration(previous, check, sizeLimit);
        } catch (const std::exception& error) {
            previousFault = error.what();
        }
    }
    if (restored && !aside.empty()) {
        try {
            // The previous generation stays: it is what was just restored.
            WriteFileAtomically(file, *restored, previous, PreviousGeneration::LeaveAsItIs);
        } catch (const std::system_error& error) {
            // The content is in memory and the next save writes it.
            Log::Warning(std::string(what) + ": cannot put the previous generation back: " + error.what());
        }
    }
    if (restored) {
        Log::Error(line + "; restored its previous generation '" + previous.string() + "' (one save older)");
        StoredFileReport::Add({file, StoredFileOutcome::Restored, fault});
        return {std::move(restored), StoredFileOutcome::Restored};
    }
    line += previousFault.empty() ? "; there is no previous generation"
                                  : "; its previous generation does not read either (" + previousFault + ")";
    Log::Error(line + "; starting with it empty");
    StoredFileReport::Add({file, StoredFileOutcome::Reset, fault});
    return {std::nullopt, StoredFileOutcome::Reset};
}

}  // namespace engine
