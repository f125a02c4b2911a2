#include "engine/storage/DataFolders.h"
#include "engine/storage/CommandLine.h"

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

struct ArgumentsCase {
    std::vector<const char*> Arguments;
    const char* XdgDataHome;
    std::filesystem::path ExpectedFolder;
    std::string ExpectedChapter;
};

// A program with one option of its own beside the shared ones.
struct ChapterProgram {
    ChapterProgram()
    {
        line.App().add_option("--chapter", chapter, "The chapter to open");
    }
    void Parse(const std::vector<const char*>& arguments)
    {
        line.Parse(static_cast<int>(arguments.size()), arguments.data());
    }
    CommandLine line{"oboro", "Plays the story.", "1.2.3"};
    std::string chapter;
};

TEST(CommandLine, DataDirIsParsedBesideTheProgramsOwnOptions)
{
    const std::filesystem::path here = std::filesystem::current_path();
    EnvironmentVariable home("HOME", "/home/player");
    const ArgumentsCase cases[] = {
        {{"oboro"}, "/xdg", "/xdg/oboro", ""},
        {{"oboro"}, nullptr, "/home/player/.local/share/oboro", ""},
        {{"oboro"}, "relative/ignored", "/home/player/.local/share/oboro", ""},
        {{"oboro", "--data-dir", "/tmp/p1", "--chapter", "3"}, "/xdg", "/tmp/p1", "3"},
        {{"oboro", "--chapter", "3", "--data-dir=/tmp/p2/"}, "/xdg", "/tmp/p2/", "3"},
        {{"oboro", "--data-dir", "saves/../player2"}, "/xdg", here / "player2", ""},
        {{"oboro", "--data-dir", "/a", "--data-dir", "/b"}, "/xdg", "/b", ""},
    };
    for (const ArgumentsCase& test : cases) {
        std::string shown;
        for (const char* argument : test.Arguments) {
            shown += std::string(argument) + " ";
        }
        SCOPED_TRACE(shown);
        EnvironmentVariable dataHome("XDG_DATA_HOME", test.XdgDataHome);
        ChapterProgram program;
        program.Parse(test.Arguments);
        EXPECT_EQ(program.line.DataFolder(), test.ExpectedFolder);
        EXPECT_EQ(program.line.DataFolderGiven(), shown.find("--data-dir") != std::string::npos);
        EXPECT_EQ(program.chapter, test.ExpectedChapter);
    }
}

TEST(CommandLine, ErrorsNameTheOption)
{
    EnvironmentVariable dataHome("XDG_DATA_HOME", "/xdg");
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"oboro", "--data-dir"}, "--data-dir"},
        {{"oboro", "--data-dir="}, "--data-dir"},
        {{"oboro", "--data-dir", ""}, "--data-dir"},
        {{"oboro", "--data-directory", "x"}, "--data-directory"},
        {{"oboro", "--chapter"}, "--chapter"},
        {{"oboro", "--", "--data-dir", "/x"}, "--data-dir"},
    };
    for (const auto& [arguments, named] : cases) {
        ChapterProgram program;
        try {
            program.Parse(arguments);
            ADD_FAILURE() << arguments.back() << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(named), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("--help"), std::string::npos) << error.what();
        }
    }
    EnvironmentVariable noDataHome("XDG_DATA_HOME", nullptr);
    EnvironmentVariable home("HOME", nullptr);
    ChapterProgram bare;
    bare.Parse({"oboro"});
    EXPECT_THROW(bare.line.DataFolder(), std::runtime_error);
}

TEST(CommandLine, HelpAndVersionEndTheProgramWithZero)
{
    for (const char* request : {"--help", "-h"}) {
        ChapterProgram program;
        try {
            program.Parse({"oboro", "--chapter", "3", request});
            ADD_FAILURE() << request << " went on";
        } catch (const ProgramExit& exit) {
            EXPECT_EQ(exit.Code, 0);
            for (const char* listed : {"Plays the story.", "--data-dir DIR", "--chapter", "--version", "--help"}) {
                EXPECT_NE(exit.Text.find(listed), std::string::npos) << listed << " in\n" << exit.Text;
            }
        }
    }
    ChapterProgram program;
    try {
        program.Parse({"oboro", "--version"});
        ADD_FAILURE() << "--version went on";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.Code, 0);
        EXPECT_EQ(exit.Text, "oboro 1.2.3\n");
    }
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
