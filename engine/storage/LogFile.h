#pragma once
// The runtime log written to a file in the persistent data folder.
//
// While a LogFile exists it is a sink of the runtime log (engine/core/Log.h)
// and appends every line, with its time and level, to `oboro.log`. Each line
// goes to the operating system in one write as soon as it is logged, so a
// crash or a kill loses none of them. Earlier runs' lines are kept: the file
// is appended to, and when it would grow past the size limit it is renamed to
// `oboro.log.1` (replacing the previous one) and a new file is begun, so the
// two files together hold at most about twice the limit.
//
// The size is taken from the file before every line, so several processes
// sharing one data folder keep it within the limit together; one that finds
// the file rotated away by another reopens the new one. When the older file
// cannot be replaced, the current one is emptied and begun again instead.
// The log is never a symbolic link (one in its place is not followed) and
// only a regular file.
//
// The log file is a help, not a need: when it cannot be opened or written
// the game goes on, and one line on standard error says why.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <sys/stat.h>

#include "engine/core/Log.h"

namespace engine {

class LogFile {
public:
    static constexpr std::string_view FileName = "oboro.log";
    static constexpr std::uintmax_t DefaultSizeLimit = 1024 * 1024;

    explicit LogFile(const std::filesystem::path& folder, std::uintmax_t sizeLimit = DefaultSizeLimit);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool IsOpen() const { return _descriptor >= 0; }
    const std::filesystem::path& FilePath() const { return _filePath; }

private:
    void Open();
    void Rotate();
    bool RotatedElsewhere(const struct stat& open) const;
    void Write(LogLevel level, std::string_view text);
    void GiveUp(std::string_view what, int error);

    std::filesystem::path _filePath;
    std::uintmax_t _sizeLimit;
    std::uintmax_t _size = 0;
    int _descriptor = -1;
    int _sinkId = 0;
};

}  // namespace engine
