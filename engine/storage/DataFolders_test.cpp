/*
 * Checks how arguments and environment together decide the data folder, and when folders appear on
 * disk. The argument tests change the real process environment through a scoped guard, which puts
 * the earlier values back when it goes out of scope. Parsing is driven by a table of cases, while
 * the folder test works inside a TemporaryFolder.
 */
#include "engine/storage/DataFolders.h"

#include "engine/storage/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace engine {
namespace {

// Sets or clears an environment variable for one scope.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value)
        : _name(name)
    {
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* previous = std::getenv(name)) {
            _previous = previous;
        }
        // Null clears the variable, which is different from setting it to an empty string.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // The optional tells a variable that was unset from one that was empty, so each is restored as
    // it was.
    ~EnvironmentVariable() { _previous ? ::setenv(_name, _previous->c_str(), 1) : ::unsetenv(_name); }

private:
    // Not copied, so the name must outlive the guard; the string literals used here do.
    const char* _name;
    std::optional<std::string> _previous;
};

// One command line with the environment it runs in; a null XdgDataHome means the variable is
// unset.
struct ArgumentsCase {
    std::vector<const char*> Arguments;
    const char* XdgDataHome;
    std::filesystem::path ExpectedFolder;
    std::vector<std::string> ExpectedRemaining;
};

TEST(ProgramArguments, DataDirIsTakenOutAndEverythingElsePassesThrough)
{
    const std::filesystem::path here = std::filesystem::current_path();
    EnvironmentVariable home("HOME", "/home/player");
    // When the option is repeated, the last one wins. The --data-directory row shares the option's
    // first 10 characters but has 'e' where '=' would be, so it passes through with its value.
    const ArgumentsCase cases[] = {
        {{"oboro"}, "/xdg", "/xdg/oboro", {"oboro"}},
        {{"oboro"}, nullptr, "/home/player/.local/share/oboro", {"oboro"}},
        {{"oboro"}, "relative/ignored", "/home/player/.local/share/oboro", {"oboro"}},
        {{"oboro", "--data-dir", "/tmp/p1", "--chapter", "3"}, "/xdg", "/tmp/p1", {"oboro", "--chapter", "3"}},
        {{"oboro", "--chapter", "3", "--data-dir=/tmp/p2/"}, "/xdg", "/tmp/p2/", {"oboro", "--chapter", "3"}},
        {{"oboro", "--data-dir", "saves/../player2"}, "/xdg", here / "player2", {"oboro"}},
        {{"oboro", "--data-dir", "/a", "--data-dir", "/b"}, "/xdg", "/b", {"oboro"}},
        {{"oboro-script", "--", "--data-dir", "/x"}, "/xdg", "/xdg/oboro", {"oboro-script", "--", "--data-dir", "/x"}},
        {{"oboro", "--data-directory", "x"}, "/xdg", "/xdg/oboro", {"oboro", "--data-directory", "x"}},
    };
    for (const ArgumentsCase& test : cases) {
        std::string shown;
        for (const char* argument : test.Arguments) {
            shown += std::string(argument) + " ";
        }
        SCOPED_TRACE(shown);
        // Declared inside the loop so that each case restores the variable before the next one
        // sets it.
        EnvironmentVariable dataHome("XDG_DATA_HOME", test.XdgDataHome);
        ProgramArguments parsed = ParseProgramArguments(static_cast<int>(test.Arguments.size()), test.Arguments.data());
        // Path comparison counts a trailing slash as a difference, which is why the /tmp/p2/ case
        // expects one.
        EXPECT_EQ(parsed.DataFolder, test.ExpectedFolder);
        EXPECT_EQ(parsed.Remaining, test.ExpectedRemaining);
    }
}

TEST(ProgramArguments, ADataDirWithoutAFolderIsAnError)
{
    // The first case runs out of arguments; the other two supply an empty folder, one after '='
    // and one as a separate argument.
    const std::vector<std::vector<const char*>> cases = {
        {"oboro", "--data-dir"},
        {"oboro", "--data-dir="},
        {"oboro", "--data-dir", ""},
    };
    for (const auto& arguments : cases) {
        EXPECT_THROW(ParseProgramArguments(static_cast<int>(arguments.size()), arguments.data()), std::invalid_argument)
            << arguments.back();
    }
    // The cases above throw before the default is looked up, so the environment matters only from
    // here on.
    EnvironmentVariable dataHome("XDG_DATA_HOME", nullptr);
    EnvironmentVariable home("HOME", nullptr);
    const char* bare[] = {"oboro"};
    EXPECT_THROW(ParseProgramArguments(1, bare), std::runtime_error);
}

TEST(DataFolders, FoldersAreCreatedWhenFirstAskedFor)
{
    TemporaryFolder folder;
    // Neither data nor player1 exists yet, so the first access has to create a missing parent too.
    DataFolders folders = DataFolders::ForResources(folder / "data/player1", folder / "resources");
    EXPECT_FALSE(std::filesystem::exists(folder / "data"));
    EXPECT_TRUE(std::filesystem::is_directory(folders.PersistentData()));
    EXPECT_EQ(folders.StreamingAssets(), folder / "resources/StreamingAssets");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "resources/StreamingAssets"));

    // The same object is asked again after its folder is gone, which would fail if creation
    // happened just once per object.
    std::filesystem::remove_all(folder / "data");
    EXPECT_TRUE(std::filesystem::is_directory(folders.PersistentData()));
}

}  // namespace
}  // namespace engine
