// The short soak: the real program playing itself headless (--autoplay), a
// few hundred lines for each of a few seeds, with the shortened timings. An
// error line, an exception, a game that stops making progress or a
// sanitizer report fails it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/TemporaryFolder.h"
#include "GameHarness.h"
#include "program/AutoPlay.h"
#include "program/GameProgram.h"
#include "title/TitleSceneManager.h"

namespace oboro {
namespace {

// Most of these tests start the built program through the shell with its output redirected to
// files, then judge the run by its exit status, by figures searched out of the printed report and
// by phrases in the error output. The others work in-process: one parses option lists, another
// attaches the monkey to a game harness and asks the frame loop when it is next due. Each run has
// a temporary folder of its own, so no run meets progress left by another.
struct SoakRun {
    int Status = -1;
    std::string Report;  // standard output
    std::string Errors;  // standard error
};

// A file that cannot be opened gives an empty string, not an exception. Figure then answers -1 and
// the checks on the report fail with a readable message.
std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SoakRun RunProgram(const std::filesystem::path& folder, const std::string& arguments)
{
    // The data folder and both output files sit side by side in the given folder, so a test can
    // put files into "data" beforehand and the program finds them at start.
    std::string command = std::string(OBORO_PROGRAM) + " --headless --size 270x480 --data-dir " +
                          (folder / "data").string() + " " + arguments + " > " + (folder / "out.txt").string() +
                          " 2> " + (folder / "err.txt").string();
    int status = std::system(command.c_str());
    SoakRun run;
    // The wait status packs the exit code and the signal together and has to be taken apart. An
    // exit with 1 gives 1; an end by signal 11 gives 128 + 11 = 139, which cannot pass for
    // success.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Report = ReadAll(folder / "out.txt");
    run.Errors = ReadAll(folder / "err.txt");
    return run;
}

// The number after "name " in the report, or -1.
long long Figure(const std::string& report, const std::string& name)
{
    std::smatch match;
    if (std::regex_search(report, match, std::regex("(^|\n)" + name + " (-?[0-9]+)"))) {
        return std::stoll(match[2].str());
    }
    return -1;
}

// The parameter is the seed handed to --autoplay.
class ShortSoak : public ::testing::TestWithParam<int> {};

TEST_P(ShortSoak, TheMonkeyPlaysAFewHundredLinesWithoutAnErrorLine)
{
    engine::TemporaryFolder folder;
    SoakRun run = RunProgram(folder.Path(), "--autoplay " + std::to_string(GetParam()) + " --autoplay-lines 250");
    // Both streams go into every failure message, because the temporary folder with the output
    // files does not outlast the test.
    std::string everything = run.Report + "\n-- standard error --\n" + run.Errors;
    EXPECT_EQ(run.Status, 0) << everything;
    EXPECT_NE(run.Report.find("autoplay-result ok"), std::string::npos) << everything;
    // A figure that was not printed reads as -1, so this also demands that the count of errors was
    // reported at all.
    EXPECT_EQ(Figure(run.Report, "autoplay-errors"), 0) << everything;
    EXPECT_GE(Figure(run.Report, "autoplay-lines"), 250) << everything;
    EXPECT_GE(Figure(run.Report, "autoplay-choices"), 1) << everything;
    // It went through the title into the story and its title cards.
    for (const char* scene : {"Title=", "Novel=", "ChapterDialog="}) {
        EXPECT_NE(run.Report.find(scene), std::string::npos) << scene << "\n" << everything;
    }
    // The undefined behaviour sanitizer by default prints "runtime error" and lets the program go
    // on to a normal exit, so the status alone would not show it.
    EXPECT_EQ(run.Errors.find("Sanitizer"), std::string::npos) << everything;
    EXPECT_EQ(run.Errors.find("runtime error"), std::string::npos) << everything;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShortSoak, ::testing::Values(1, 2, 3));

// The report without what differs between two runs of one game: memory and
// the data folder's name.
std::string Comparable(std::string report, const std::filesystem::path& folder)
{
    // The name is kept and only its number is blanked: "peak-rss-kb 51234" becomes "peak-rss-kb
    // _". A line missing from one report therefore still makes the two differ.
    report = std::regex_replace(report, std::regex("(peak-rss-kb|rss-at-title-kb) [0-9]+"), "$1 _");
    std::string path = folder.string();
    // Each pass removes one occurrence and searches again from the start. It ends because the
    // replacement text does not contain the path.
    for (std::size_t at = report.find(path); at != std::string::npos; at = report.find(path)) {
        report.replace(at, path.size(), "<data>");
    }
    return report;
}

TEST(Soak, TheSameSeedPlaysTheSameGame)
{
    engine::TemporaryFolder first;
    // The second run needs an empty folder too; with the first one's saved progress it would not
    // begin from the same state.
    engine::TemporaryFolder second;
    const std::string arguments = "--autoplay 11 --autoplay-lines 150";
    SoakRun one = RunProgram(first.Path(), arguments);
    SoakRun two = RunProgram(second.Path(), arguments);
    ASSERT_EQ(one.Status, 0) << one.Report << one.Errors;
    EXPECT_EQ(Comparable(one.Report, first.Path()), Comparable(two.Report, second.Path()));
    // Two runs that both stopped early could still match, so the length is checked as well.
    EXPECT_GE(Figure(one.Report, "autoplay-lines"), 150);
}

TEST(Soak, AnErrorLineFailsTheRunAndIsReported)
{
    engine::TemporaryFolder folder;
    std::filesystem::create_directories(folder.Path() / "data");
    {
        // Logged as an error at start, before the first frame.
        std::ofstream broken(folder.Path() / "data" / "preferences.json", std::ios::binary);
        // The text breaks off inside a value, so it is not valid JSON. The enclosing block closes
        // the stream, and so writes it out, before the program starts.
        broken << "{\"045\": tru";
    }
    SoakRun run = RunProgram(folder.Path(), "--autoplay 1 --autoplay-lines 20");
    EXPECT_EQ(run.Status, 1) << run.Report << run.Errors;
    EXPECT_NE(run.Report.find("autoplay-result failed: error lines"), std::string::npos) << run.Report;
    // Exactly one: the single damaged file must not be counted twice.
    EXPECT_EQ(Figure(run.Report, "autoplay-errors"), 1) << run.Report;
    EXPECT_NE(run.Report.find("preferences.json"), std::string::npos) << run.Report;
    EXPECT_NE(run.Errors.find("autoplay: error line: preferences"), std::string::npos) << run.Errors;
}

TEST(Soak, TheOptionsAreCheckedAndNameWhatIsWrong)
{
    // The list is taken by value so that the program's name can be put in front, where argv[0] is
    // expected.
    auto parse = [](std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "oboro");
        return GameProgramOptions::Parse(static_cast<int>(arguments.size()), arguments.data(), OBORO_RESOURCE_DIR);
    };
    struct Bad {
        std::vector<const char*> Arguments;
        // Text that the exception's message must contain.
        const char* Named;
    };
    for (const Bad& bad : {Bad{{"--autoplay", "x"}, "--autoplay"},
                           Bad{{"--autoplay", "-1"}, "--autoplay"},
                           Bad{{"--autoplay", "1", "--autoplay-lines", "0"}, "--autoplay-lines"},
                           Bad{{"--autoplay", "1", "--autoplay-loops", "2x"}, "--autoplay-loops"},
                           Bad{{"--autoplay"}, "--autoplay"},
                           Bad{{"--autoplay-story"}, "--autoplay SEED"}}) {
        try {
            parse(bad.Arguments);
            // Reached only when parsing did not throw. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "accepted " << bad.Arguments.back();
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(bad.Named), std::string::npos) << error.what();
        }
    }
    GameProgramOptions options = parse({"--headless", "--autoplay", "4000000000", "--autoplay-story"});
    ASSERT_TRUE(options.AutoPlay.has_value());
    // The seed is above 2147483647, so it would not survive being read as a signed 32-bit number.
    EXPECT_EQ(options.AutoPlay->Seed, 4000000000u);
    EXPECT_TRUE(options.AutoPlay->WholeStory);
    EXPECT_EQ(options.AutoPlay->Loops, 1) << "headless without a limit: one loop";
    EXPECT_TRUE(options.RecordDeviceServices) << "the monkey opens no browser and no mail program";
    EXPECT_TRUE(options.AdsOnFrameTime);
    options = parse({"--headless", "--autoplay", "2", "--autoplay-lines", "40", "--autoplay-loops", "3"});
    EXPECT_EQ(options.AutoPlay->Lines, 40);
    EXPECT_EQ(options.AutoPlay->Loops, 3);
    EXPECT_FALSE(options.AutoPlay->WholeStory);
    EXPECT_FALSE(parse({"--headless"}).AutoPlay.has_value());
    EXPECT_TRUE(options.AutoPlayInScratchFolder) << "no --data-dir: a folder of its own";
    // Both spellings of the option, as two arguments and joined by an equals sign, must count as
    // naming a folder.
    EXPECT_FALSE(parse({"--autoplay", "1", "--data-dir", "/tmp/x"}).AutoPlayInScratchFolder);
    EXPECT_FALSE(parse({"--autoplay", "1", "--data-dir=/tmp/x"}).AutoPlayInScratchFolder);
}

// The program's own help: every option, on standard output, status 0; the
// version the same way; a wrong option is status 2 with its name.
TEST(ProgramOptions, HelpListsEveryOptionAndExitsWithZero)
{
    const std::string program = OBORO_PROGRAM;
    auto run = [&](const std::string& arguments, std::string& output) {
        FILE* pipe = popen((program + " " + arguments + " 2>&1").c_str(), "r");
        char buffer[4096];
        output.clear();
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, read);
        }
        int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string help;
    EXPECT_EQ(run("--help", help), 0) << help;
    for (const char* option :
         {"--data-dir DIR", "--headless", "--hardware", "--software", "--fullscreen", "--size WxH", "--scene NAME",
          "--frames N", "--seconds S", "--screenshot FILE", "--press X,Y", "--click X,Y", "--report", "--no-draw",
          "--chapter PATH", "--line ID", "--autoplay SEED", "--autoplay-lines N", "--autoplay-loops N",
          "--autoplay-story", "--version", "--help"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option << " is not in\n" << help;
    }
    std::string version;
    EXPECT_EQ(run("--version", version), 0) << version;
    EXPECT_EQ(version.rfind("oboro ", 0), 0u) << version;
    std::string wrong;
    EXPECT_EQ(run("--headless --fast", wrong), 2) << wrong;
    EXPECT_NE(wrong.find("--fast"), std::string::npos) << wrong;
}

// In a window the game runs on the real-time loop, which sleeps while
// nothing is due: the monkey's hand keeps it going.
TEST(Soak, InAWindowTheMonkeyPlaysOnInRealTime)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb); the window soak needs it";
    }
    engine::TemporaryFolder folder;
    // If the game stalls, timeout ends it after 120 seconds with a status other than 0, so the
    // test fails instead of hanging. Error output joins the report here, which puts it into the
    // failure messages.
    std::string command = "SDL_VIDEODRIVER=x11 timeout 120 xvfb-run -a -s '-screen 0 720x1280x24' " +
                          std::string(OBORO_PROGRAM) + " --data-dir " + (folder.Path() / "data").string() +
                          " --autoplay 5 --autoplay-lines 12 > " + (folder.Path() / "out.txt").string() + " 2>&1";
    int status = std::system(command.c_str());
    std::string report = ReadAll(folder.Path() / "out.txt");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_GE(Figure(report, "autoplay-lines"), 12) << report;
}

// The monkey's taps are outside input that the real-time loop cannot see
// coming; while it plays the loop must not sleep, on the title least of all,
// where nothing else is due.
TEST(Soak, TheMonkeyKeepsTheRealTimeLoopAwakeWhileItPlays)
{
    engine::TemporaryFolder data;
    testing::GameHarness game(data.Path(), {270, 480}, false);
    game.Start();
    game.RunUntil([&] {
        auto* title = game.Find<TitleSceneManager>();
        return title != nullptr && !title->gameStartText->Text().empty();
    });
    game.Advance(3);
    // Measured before the monkey is attached. The check at the end that it exceeds one second
    // shows that the zeros in between come from the monkey and not from the title.
    double idle = game.App().Loop().SecondsUntilDue();
    {
        AutoPlaySettings settings;
        settings.Seed = 1;
        AutoPlay monkey(settings);
        monkey.Attach(game.App(), false);
        for (int frame = 0; frame < 120; ++frame) {
            // Asked before every step, since one frame with a later due time would be enough to
            // let the real loop sleep.
            ASSERT_EQ(game.App().Loop().SecondsUntilDue(), 0) << "frame " << frame;
            game.Step();
        }
        EXPECT_GT(monkey.Lines(), 0) << "it started the game and read on";
    }
    EXPECT_GT(idle, 1.0) << "the title alone lets the loop sleep";
}

// The monkey changes settings, mutes, picks chapters and plays on: without
// --data-dir it must not do so in the player's own data folder.
TEST(Soak, WithoutADataFolderTheMonkeyLeavesThePlayersProgressAlone)
{
    engine::TemporaryFolder folder;
    std::filesystem::path home = folder.Path() / "home";
    std::filesystem::create_directories(home);
    // RunProgram cannot be used, as it always passes --data-dir. HOME points at an empty folder
    // that can be inspected afterwards, and the caller's own XDG_DATA_HOME is kept out of the run.
    std::string command = "HOME=" + home.string() + " XDG_DATA_HOME= " + std::string(OBORO_PROGRAM) +
                          " --headless --size 270x480 --autoplay 1 --autoplay-lines 30 > " +
                          (folder.Path() / "out.txt").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder.Path() / "out.txt");
    // An untouched home proves something only if the game was really played.
    EXPECT_GE(Figure(ReadAll(folder.Path() / "out.txt"), "autoplay-lines"), 30);
    EXPECT_TRUE(std::filesystem::is_empty(home)) << "nothing written under HOME";
}

}  // namespace
}  // namespace oboro
