#include "engine/storage/LogFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "engine/storage/DataFolders.h"

namespace engine {
namespace {

std::string_view LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}

// "2026-12-23 03:45:44.123 "
std::string TimeStamp()
{
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char buffer[40];
    std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buffer + length, sizeof buffer - length, ".%03d ", static_cast<int>(now.tv_usec / 1000));
    return buffer;
}

}  // namespace

LogFile::LogFile(const std::filesystem::path& folder, std::uintmax_t sizeLimit)
    : _filePath(folder / FileName)
    , _sizeLimit(sizeLimit)
{
    try {
        EnsureFolder(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        GiveUp("cannot create its folder", error.code().value());
        return;
    }
    Open();
    if (IsOpen() && _size >= _sizeLimit) {
        Rotate();
    }
    if (IsOpen()) {
        _sinkId = Log::AddSink([this](LogLevel level, std::string_view text) { Write(level, text); });
    }
}

LogFile::~LogFile()
{
    if (_sinkId != 0) {
        Log::RemoveSink(_sinkId);
    }
    if (_descriptor >= 0) {
        ::close(_descriptor);
    }
}

void LogFile::Open()
{
    // O_NOFOLLOW: a link in the log's place would lead the writes out of
    // the data folder; O_NONBLOCK: a FIFO there would block the open.
    _descriptor = ::open(_filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (_descriptor < 0) {
        GiveUp(errno == ELOOP ? "is a symbolic link; it is not followed" : "cannot open it", errno);
        return;
    }
    struct stat status {};
    if (::fstat(_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        GiveUp("is not a regular file", EINVAL);
        return;
    }
    _size = static_cast<std::uintmax_t>(status.st_size);
}

void LogFile::Rotate()
{
    ::close(_descriptor);
    _descriptor = -1;
    std::filesystem::path older = _filePath;
    older += ".1";
    if (::rename(_filePath.c_str(), older.c_str()) != 0) {
        // The older file cannot be replaced (a folder in its place, a
        // read-only folder): begin the current file again instead, so the
        // log stays within its limit and the rotation is not retried at
        // every line.
        int descriptor = ::open(_filePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat status {};
        bool emptied = descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
            && ::ftruncate(descriptor, 0) == 0;
        int error = errno;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        if (!emptied) {
            GiveUp("is full and can neither be rotated nor emptied", error);
            return;
        }
    }
    Open();
}

// True when the open descriptor is no longer the file at the log's path:
// another process sharing the folder rotated it away.
bool LogFile::RotatedElsewhere(const struct stat& open) const
{
    struct stat atPath {};
    return ::lstat(_filePath.c_str(), &atPath) != 0 || atPath.st_ino != open.st_ino || atPath.st_dev != open.st_dev;
}

void LogFile::Write(LogLevel level, std::string_view text)
{
    if (_descriptor < 0) {
        return;
    }
    std::string line = TimeStamp();
    line += '[';
    line += LevelName(level);
    line += "] ";
    // The log has escaped every line break of the text already
    // (EscapeForLog), so each entry is one line of the file.
    line += text;
    line += '\n';
    // The size is asked of the file, not counted: another process may append
    // to the same log.
    struct stat status {};
    if (::fstat(_descriptor, &status) == 0) {
        _size = static_cast<std::uintmax_t>(status.st_size);
        if (RotatedElsewhere(status)) {
            ::close(_descriptor);
            _descriptor = -1;
            Open();
            if (_descriptor < 0) {
                return;
            }
        }
    }
    if (_size > 0 && _size + line.size() > _sizeLimit) {
        Rotate();
        if (_descriptor < 0) {
            return;
        }
    }
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t written = ::write(_descriptor, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            GiveUp("cannot write to it", errno);
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
        _size += static_cast<std::uintmax_t>(written);
    }
}

void LogFile::GiveUp(std::string_view what, int error)
{
    // Straight to standard error: going through the log would come back here.
    std::fprintf(stderr, "[warning] log file '%s': %.*s (%s); the game goes on without it\n", _filePath.c_str(),
        static_cast<int>(what.size()), what.data(), std::strerror(error));
    if (_descriptor >= 0) {
        ::close(_descriptor);
        _descriptor = -1;
    }
}

}  // namespace engine
