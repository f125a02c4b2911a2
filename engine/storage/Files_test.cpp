/*
 * Exercises whole-file reads and atomic replacement against real files, with a fresh temporary
 * folder for each test or failure case. Writes are checked twice: by reading the content back, and
 * by listing the folder, which would show a leftover temporary. Failures are brought about through
 * real system conditions, folder permissions and the process's file size limit, which must be
 * undone before the next case. Read tests look at the error's text or code as well as at the
 * throw.
 */
#include "engine/storage/Files.h"

#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// Sorted because directory iteration has no specified order. Names starting with a dot are listed
// too, so hidden temporaries show up in the comparison.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Limits the size of any file this process writes, so a write fails midway
// with EFBIG even for root, who ignores permission bits.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        // SIGXFSZ ends the process by default; with it ignored, the write past the limit returns
        // EFBIG instead.
        _previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Copying the previous limits keeps the hard limit as it was, so the destructor may raise
        // the soft limit again without privileges.
        rlimit limit = _previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        // Restored after the limit is lifted: in the other order a write in between could raise
        // the signal with its old, possibly fatal, handling.
        std::signal(SIGXFSZ, _previousHandler);
    }

private:
    rlimit _previous{};
    void (*_previousHandler)(int);
};

TEST(WriteFileAtomically, ReplacesTheWholeContentAndLeavesNoTemporaryFile)
{
    TemporaryFolder folder;
    const auto file = folder / "save.txt";
    WriteFileAtomically(file, "a long first version of the file");
    WriteFileAtomically(file, "short");
    EXPECT_EQ(ReadWholeFile(file), "short");
    WriteFileAtomically(file, "");
    EXPECT_EQ(ReadWholeFile(file), "");
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"save.txt"});
}

struct FailureCase {
    const char* Name;
    std::function<void(const TemporaryFolder&)> Provoke;
    std::function<void(const TemporaryFolder&)> Undo;
    bool NeedsPermissionChecks;
};

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileIntact)
{
    const std::string oldContent = "{\"old\":\"content\"}";
    // 65536 bytes against a limit of 1024: the write begins and then fails partway.
    const std::string newContent(64 * 1024, 'x');
    // Declared outside the cases because the lambdas capture it by reference: Provoke fills it and
    // Undo resets it, which lifts the limit.
    std::unique_ptr<FileSizeLimit> limit;
    const FailureCase cases[] = {
        {"folder not writable",
            [](const TemporaryFolder& folder) {
                std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read
                        | std::filesystem::perms::owner_exec);
            },
            [](const TemporaryFolder& folder) {
                std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
            },
            true},
        {"disk full midway", [&](const TemporaryFolder&) { limit = std::make_unique<FileSizeLimit>(1024); },
            [&](const TemporaryFolder&) { limit.reset(); }, false},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.Name);
        if (failure.NeedsPermissionChecks && ::geteuid() == 0) {
            continue;  // Root writes into read-only folders.
        }
        TemporaryFolder folder;
        const auto file = folder / "preferences.json";
        WriteFileAtomically(file, oldContent);
        failure.Provoke(folder);
        try {
            WriteFileAtomically(file, newContent);
            failure.Undo(folder);
            ADD_FAILURE() << "the write did not fail";
            continue;
        } catch (const std::system_error& error) {
            // Undone before the checks, as on the path without an error; otherwise the limit or
            // the read-only folder would still be in force afterwards.
            failure.Undo(folder);
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadWholeFile(file), oldContent);
        EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"preferences.json"});
    }
}

TEST(ReadWholeFile, MissingAndUnreadableFilesAreTold)
{
    TemporaryFolder folder;
    EXPECT_EQ(ReadWholeFileIfExists(folder / "absent"), std::nullopt);
    try {
        ReadWholeFile(folder / "absent");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("absent"), std::string::npos);
    }
    std::filesystem::create_directory(folder / "folder");
    // An empty optional stands for a missing file; a path that exists but is a folder is an error.
    EXPECT_THROW(ReadWholeFileIfExists(folder / "folder"), std::system_error);
}

TEST(ReadWholeFile, OnlyRegularFilesAreOpenedAndNothingWaits)
{
    TemporaryFolder folder;
    // Nobody opens the FIFO for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // /dev/zero never reaches an end, so reading it until end of file would not finish.
    std::filesystem::create_symlink("/dev/zero", folder / "device");
    for (const char* name : {"fifo", "device"}) {
        try {
            ReadWholeFileIfExists(folder / name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

TEST(ReadWholeFile, AFileOverTheSizeLimitIsRefused)
{
    TemporaryFolder folder;
    WriteFileAtomically(folder / "big", std::string(1000, 'x'));
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are refused with 999.
    EXPECT_EQ(ReadWholeFile(folder / "big", 1000).size(), 1000u);
    try {
        ReadWholeFile(folder / "big", 999);
        ADD_FAILURE() << "no error for a file over the limit";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_too_large);
        EXPECT_NE(std::string(error.what()).find("larger than 999 bytes"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace engine
