#include "engine/storage/Files.h"

#include <set>

#include "engine/core/Log.h"
#include "engine/storage/FileCheck.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {
namespace {

[[noreturn]] void ThrowFileError(int error, const std::string& step, const std::filesystem::path& path)
{
    throw std::system_error(error, std::generic_category(), step + " '" + path.string() + "'");
}

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : _descriptor(descriptor) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return _descriptor; }
    bool IsOpen() const { return _descriptor >= 0; }
    // Returns the errno of a failed close, 0 on success.
    int Close()
    {
        if (_descriptor < 0) {
            return 0;
        }
        int result = ::close(_descriptor);
        _descriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int _descriptor;
};

int WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

constexpr std::string_view TemporaryMark = ".tmp-";

// Random hex digits for a temporary's name. Process ids do not tell runs
// apart (in a fresh PID namespace every run is process 1), so the name
// draws on the kernel's random source, with the time and a counter behind.
std::string RandomSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value = 0;
#ifdef __EMSCRIPTEN__
    // The browser's C library has getentropy (the page's crypto) only.
    if (::getentropy(&value, sizeof value) != 0) {
#else
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
#endif
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        value = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30)
            ^ (static_cast<std::uint64_t>(::getpid()) << 48);
    }
    value ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path)
{
    return path.parent_path() / ("." + path.filename().string() + std::string(TemporaryMark) + RandomSuffix());
}

// Creates a fresh temporary file beside `path`; a name already taken (a
// leftover, however unlikely) is passed over for another.
FileDescriptor CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& temporary)
{
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryPathBeside(path);
        int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor >= 0 || errno != EEXIST || attempt == 8) {
            return FileDescriptor(descriptor);
        }
    }
}

void SyncFolder(const std::filesystem::path& folder)
{
#ifdef __EMSCRIPTEN__
    // In the browser the data folder lives in the page's storage
    // (IndexedDB): the page copies the folder there after every write
    // (tools/web/page-runtime.js), so a reload finds what was written.
    EM_ASM({
        if (Module['oboroPersist']) Module['oboroPersist']();
    });
#endif
    // Makes the rename itself durable. A failure here is not reported: the
    // new file is complete and in place, only its survival of a power cut
    // is less certain, and some file systems refuse to sync a folder.
    FileDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.IsOpen()) {
        ::fsync(descriptor.Get());
    }
}

// Writes `bytes` to a fresh temporary file beside `path`, flushed to the
// disk and closed. Returns 0 or the errno, with the failed step in `step`;
// `temporary` names the file made (empty when none was).
int WriteTemporaryBeside(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path& temporary,
    std::string& step)
{
    FileDescriptor descriptor = CreateTemporaryBeside(path, temporary);
    if (!descriptor.IsOpen()) {
        int error = errno;
        temporary.clear();
        step = "cannot create a temporary file to write";
        return error;
    }
    int error = WriteAll(descriptor.Get(), bytes);
    step = "cannot write";
    if (error == 0 && ::fsync(descriptor.Get()) != 0) {
        error = errno;
        step = "cannot flush to disk";
    }
    if (int closeError = descriptor.Close(); error == 0 && closeError != 0) {
        error = closeError;
        step = "cannot close";
    }
    return error;
}

// Renames `temporary` over `path`; on failure removes the temporaries and
// throws naming `path`.
void ReplaceOrThrow(int error, std::string step, const std::filesystem::path& path,
    const std::filesystem::path& temporary, const std::filesystem::path& other = {})
{
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        step = "cannot replace";
    }
    if (error != 0) {
        for (const std::filesystem::path* left : {&temporary, &other}) {
            if (!left->empty()) {
                ::unlink(left->c_str());
            }
        }
        ThrowFileError(error, step, path);
    }
}

}  // namespace

namespace {

// The content of `path` when it is a regular file that reads; nullopt
// otherwise (missing, a link, a folder, unreadable).
std::optional<std::string> ReadIfRegular(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    try {
        return ReadWholeFileIfExists(path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Makes `target` another name of the file `source`, atomically: a hard link
// under a temporary name renamed over `target`. False where the file system
// has no links (or the link or the rename fails); `target` is as it was then.
bool LinkInto(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::filesystem::path temporary = TemporaryPathBeside(target);
    if (::link(source.c_str(), temporary.c_str()) != 0) {
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Makes `previous` hold `current`, what `path` holds now, atomically: a
// hard link under a temporary name renamed over `previous`, or a copy where
// the file system has no links. Its check file is put in place first and
// names both what `previous` holds now and `current`, so a kill between the
// two leaves a previous generation that reads. Best effort: a failure leaves
// `previous` as it was.
void KeepPreviousGeneration(const std::filesystem::path& path, const std::filesystem::path& previous,
    const std::string& current, std::uint32_t currentDigest)
{
    std::error_code folderError;
    std::filesystem::create_directories(previous.parent_path(), folderError);
    std::optional<std::string> replaced = ReadIfRegular(previous);
    std::uint32_t replacedDigest = replaced ? ContentDigest(*replaced) : currentDigest;
    // Usually the current file's own check file names both already (it
    // names what `path` holds and what that replaced, which is what the
    // previous generation holds): then it is linked, like the content, and
    // nothing more is flushed to the disk.
    std::optional<std::string> currentCheck = ReadIfRegular(CheckFilePath(path));
    std::optional<FileCheck> parsed = currentCheck ? ParseFileCheck(*currentCheck) : std::nullopt;
    if (!(parsed && parsed->Accepts(currentDigest) && parsed->Accepts(replacedDigest)
            && LinkInto(CheckFilePath(path), CheckFilePath(previous)))) {
        try {
            WriteFileAtomically(CheckFilePath(previous), FormatFileCheck({currentDigest, replacedDigest}));
        } catch (const std::system_error&) {
            return;
        }
    }
    if (!LinkInto(path, previous)) {
        try {
            WriteFileAtomically(previous, current);
        } catch (const std::system_error&) {
        }
    }
}

// The folders between the data folder (the nearest folder holding both the
// file and its previous generation) and each of the two files.
std::filesystem::path CommonFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::filesystem::path common;
    for (auto first = a.begin(), second = b.begin(); first != a.end() && second != b.end() && *first == *second;
         ++first, ++second) {
        common /= *first;
    }
    return common;
}

// The first folder from below `root` down to `folder` that is a symbolic
// link; empty when there is none.
std::filesystem::path LinkedFolder(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    std::filesystem::path walked = root;
    for (const std::filesystem::path& part : folder.lexically_relative(root)) {
        if (part == ".") {
            continue;
        }
        walked /= part;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            return walked;
        }
    }
    return {};
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, const std::filesystem::path& previous,
    PreviousGeneration keep)
{
    // A linked folder would lead the write out of the data folder.
    std::filesystem::path root = CommonFolder(path.parent_path(), previous.parent_path());
    if (std::filesystem::path link = LinkedFolder(root, path.parent_path()); !link.empty()) {
        ThrowFileError(ELOOP, "cannot write (the folder '" + link.string() + "' is a symbolic link; it is not followed)",
            path);
    }
    std::filesystem::path previousLink = LinkedFolder(root, previous.parent_path());
    if (!previousLink.empty()) {
        static std::set<std::string> reported;
        if (reported.insert(previousLink.string()).second) {
            Log::Error("'" + path.string() + "': its previous generation is not kept: the folder '"
                + previousLink.string() + "' is a symbolic link; it is not followed");
        }
    }
    std::filesystem::path temporary;
    std::string step;
    int error = WriteTemporaryBeside(path, bytes, temporary, step);
    // The check file names the new content and the one it replaces, so it
    // holds for the file on either side of the rename below.
    std::optional<std::string> current = error == 0 ? ReadIfRegular(path) : std::nullopt;
    std::uint32_t digest = ContentDigest(bytes);
    std::uint32_t currentDigest = current ? ContentDigest(*current) : digest;
    std::filesystem::path checkTemporary;
    if (error == 0) {
        error = WriteTemporaryBeside(CheckFilePath(path), FormatFileCheck({digest, currentDigest}), checkTemporary, step);
        step += " the check file of";
    }
    if (error == 0 && current && keep == PreviousGeneration::Keep && !previous.empty() && previousLink.empty()) {
        // The new content is complete on disk before the old one moves to
        // the previous generation, so a kill at any point leaves the
        // current file old or new and the previous one a whole file.
        KeepPreviousGeneration(path, previous, *current, currentDigest);
    }
    if (error == 0 && ::rename(checkTemporary.c_str(), CheckFilePath(path).c_str()) != 0) {
        error = errno;
        step = "cannot replace the check file of";
    }
    ReplaceOrThrow(error, step, path, temporary, checkTemporary);
    SyncFolder(path.parent_path());
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary;
    std::string step;
    int error = WriteTemporaryBeside(path, bytes, temporary, step);
    ReplaceOrThrow(error, step, path, temporary);
    SyncFolder(path.parent_path());
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.size() < 2 || name[0] != '.' || name.find(TemporaryMark) == std::string::npos) {
            continue;
        }
        std::error_code typeError;
        if (!entry->is_directory(typeError) && ::unlink(entry->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

std::optional<std::string> ReadWholeFileIfExists(const std::filesystem::path& path, std::uintmax_t sizeLimit)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never
    // comes; with it the open returns at once and the type check below
    // refuses everything that is not a regular file before a byte is read.
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!descriptor.IsOpen()) {
        // ENOTDIR: a file stands where a folder of the path should be, so
        // nothing can be at the path either.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        ThrowFileError(errno, "cannot open", path);
    }
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0) {
        ThrowFileError(errno, "cannot read", path);
    }
    if (!S_ISREG(status.st_mode)) {
        ThrowFileError(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, "cannot read (not a regular file)", path);
    }
    ::fcntl(descriptor.Get(), F_SETFL, ::fcntl(descriptor.Get(), F_GETFL) & ~O_NONBLOCK);
    if (static_cast<std::uintmax_t>(status.st_size) > sizeLimit) {
        ThrowFileError(EFBIG, "cannot read (larger than " + std::to_string(sizeLimit) + " bytes)", path);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(descriptor.Get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowFileError(errno, "cannot read", path);
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        if (content.size() > sizeLimit) {
            ThrowFileError(EFBIG, "cannot read (larger than " + std::to_string(sizeLimit) + " bytes)", path);
        }
    }
    return content;
}

std::string ReadWholeFile(const std::filesystem::path& path, std::uintmax_t sizeLimit)
{
    std::optional<std::string> content = ReadWholeFileIfExists(path, sizeLimit);
    if (!content) {
        ThrowFileError(ENOENT, "cannot open", path);
    }
    return std::move(*content);
}

}  // namespace engine
