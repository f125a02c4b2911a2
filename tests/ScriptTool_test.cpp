// The writers' tool, run as a writer runs it: a separate process on a
// chapter file, its JSON read back.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/TemporaryFolder.h"

namespace {

// The result of one run of the tool. RunTool starts the process through a shell, gathers its
// standard output here and sends its error stream to a file; the tests write a chapter or a story
// folder, pass its path to RunTool, then check the status first, the output next and the error
// file last. Each run replaces the error file, so its text has to be read before the next run
// starts.
struct ToolRun {
    // The exit code, or -1 when the process did not exit normally. No exit code is negative, so an
    // expected 0, 1 or 2 cannot match such an end.
    int Status = 0;
    std::string Output;
};

// The arguments are pasted into a shell command without quoting, so they are split at spaces and a
// path in them must hold no blank or shell character. Options such as "--choose 0=#2" get through
// because a # in the middle of a word does not start a shell comment.
ToolRun RunTool(const std::string& arguments, const std::string& errorFile)
{
    // popen captures only standard output. Keeping error text out of it lets the output be parsed
    // as JSON and lets a test require that it is empty when the tool refuses its input.
    std::string command = std::string(OBORO_SCRIPT_PROGRAM) + " " + arguments + " 2>" + errorFile;
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // Status still holds 0 here, so the recorded failure is what keeps a tool that never
        // started from passing as a good run.
        ADD_FAILURE() << "could not start " << command;
        return run;
    }
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the stream, which ends the loop. Only the count just read is
    // appended, as the last block is usually shorter than the buffer. Reading to the end before
    // pclose keeps the tool from being stopped by a full or closed pipe.
    while (std::size_t read = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.Output.append(buffer.data(), read);
    }
    int status = pclose(pipe);
    // pclose returns a wait status, not an exit code, so the code has to be unpacked before it can
    // be compared with 1 or 2.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The run command prints one JSON object a line.
std::vector<nlohmann::json> JsonLines(const std::string& output)
{
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = output.size();
        // Empty lines are skipped, so "{}\n\n{}\n" gives two objects. A line that is not JSON
        // makes parse throw, which fails the test that called this.
        if (end > start) lines.push_back(nlohmann::json::parse(output.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// GoogleTest builds a new fixture for each test, so each has its own folder and error file, and
// chapter names may repeat between tests.
class ScriptToolTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = (folder.Path() / name).string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole file is on disk before the tool is started on it. The string is written by its
        // length, so zero bytes inside it, as in UTF-16 text, are kept.
        std::ofstream(path) << text;
        return path;
    }
    std::string ErrorText()
    {
        std::ifstream in(errors);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    engine::TemporaryFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::string errors = (folder.Path() / "errors.txt").string();
};

constexpr const char* Header = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";

// Covers the loose spellings a row may use: a # line gives no entry, quotes around a method name
// are dropped, and a semicolon separates two methods in one field.
TEST_F(ScriptToolTest, DumpShowsEveryLineWithItsParsedMethods)
{
    std::string chapter = Write("Chapter1.csv", std::string(Header) +
                                                    "# a comment line\n"
                                                    "0,澪,こんばんは。,Characters/Mio_Smile,,BGM/Omoide,,ChapterStart(第一章:灯)\n"
                                                    "1,Disable,　霧が　,,,,,\"Goto\"(3);SetFlagTrue( Met )\n");
    ToolRun run = RunTool("dump " + chapter, errors);
    // Stops the test here on failure, since parsing the output of a failed run would throw and
    // hide the error text.
    ASSERT_EQ(run.Status, 0) << ErrorText();
    nlohmann::json dump = nlohmann::json::parse(run.Output);
    const auto& lines = dump["lines"];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["ID"], 0);
    EXPECT_EQ(lines[0]["CharacterName"], "澪");
    EXPECT_EQ(lines[0]["ImagePath"], "Characters/Mio_Smile");
    EXPECT_EQ(lines[0]["Methods"][0]["Name"], "ChapterStart");
    // Two plain strings in braces make a JSON array, not an object, so this compares the arguments
    // in order after the split at the colon.
    EXPECT_EQ(lines[0]["Methods"][0]["Args"], (nlohmann::json{"第一章", "灯"}));
    EXPECT_EQ(lines[1]["Methods"][0]["Name"], "Goto");
    EXPECT_EQ(lines[1]["Methods"][1]["Name"], "SetFlagTrue");
}

TEST_F(ScriptToolTest, RunPlaysJumpsChoicesAndFlagsAndReportsTheStore)
{
    std::string chapter = Write("Chapter2.csv", std::string(Header) +
                                                    "0,Disable,はじまり,,,,,\n"
                                                    "1,Disable,どうする,,,,,Select2(行く:戻る:10:20)\n"
                                                    "10,Disable,行った,,,,,GotoByFlag(Brave:30:40)\n"
                                                    "20,Disable,戻った,,,,,GotoTitle()\n"
                                                    "30,Disable,勇気,,,,,ChapterGoto(NovelData/Chapter3)\n"
                                                    "40,Disable,臆病,,,,,ChapterGoto(NovelData/Chapter4)\n");
    std::string data = (folder.Path() / "data").string();
    ToolRun run = RunTool("run " + chapter + " --set Brave=1 --choose 1=10 --data-dir " + data, errors);
    ASSERT_EQ(run.Status, 0) << ErrorText();
    std::vector<nlohmann::json> printed = JsonLines(run.Output);
    std::vector<int> shown;
    for (const auto& line : printed) {
        // Other objects, such as the closing report, have no "line" key and are passed over.
        if (line.contains("line")) shown.push_back(line["line"]);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 10, 30}));
    // The closing report comes after the played lines and holds the cancel state and the stored
    // preferences.
    const auto& last = printed.back();
    EXPECT_EQ(last["cancel"]["ChapterPath"], "NovelData/Chapter3");
    EXPECT_EQ(last["cancel"]["IsCanceled"], true);
    // The chapter file lies directly in the temporary folder and no --path is given, so the
    // NovelData/ prefix does not come from where the file is.
    EXPECT_EQ(last["prefs"]["Chapter"], "NovelData/Chapter2");
    EXPECT_EQ(last["prefs"]["NovelData/Chapter3"], "1");
    // The backlog of the last line holds every line shown before it.
    EXPECT_EQ(printed[3]["backlog"].size(), 4u);
}

// The second row has two fields instead of eight. The row before it is good, yet nothing may be
// printed: a broken chapter gives no partial dump.
TEST_F(ScriptToolTest, ABrokenChapterIsAnErrorNamingTheFileAndLine)
{
    std::string chapter = Write("Broken.csv", std::string(Header) + "0,Disable,ok,,,,,\n1,short\n");
    ToolRun run = RunTool("dump " + chapter, errors);
    EXPECT_NE(run.Status, 0);
    EXPECT_TRUE(run.Output.empty());
    EXPECT_NE(ErrorText().find("Broken.csv"), std::string::npos) << ErrorText();
}

TEST_F(ScriptToolTest, ChaptersAreDecodedAsTheGameDecodesThem)
{
    const std::string body = std::string(Header) + "0,澪,こんばんは。,,,,,\n";
    // UTF-16 little-endian with its mark, as spreadsheet programs save "Unicode text".
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : std::u16string(u"ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,"
                                        u"MethodNames\n0,澪,こんばんは。,,,,,\n")) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    // The second file starts with two UTF-8 marks in a row; neither may keep the header from being
    // recognised.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"Utf16.csv", utf16}, {"TwoMarks.csv", "\xEF\xBB\xBF\xEF\xBB\xBF" + body}}) {
        ToolRun run = RunTool("dump " + Write(name, bytes), errors);
        ASSERT_EQ(run.Status, 0) << name << ": " << ErrorText();
        EXPECT_EQ(nlohmann::json::parse(run.Output)["lines"][0]["Text"], "こんばんは。") << name;
    }
    // Broken UTF-8 is refused when the file is read, naming it.
    ToolRun run = RunTool("dump " + Write("Latin1.csv", std::string(Header) + "0,\xE9t\xE9" ",x,,,,,\n"), errors);
    // The byte E9 opens a three-byte sequence in UTF-8, but a plain t follows it, so the text
    // cannot be decoded.
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Output.empty());
    EXPECT_NE(ErrorText().find("Latin1.csv: "), std::string::npos) << ErrorText();
    // Only regular files are opened: a FIFO is refused at once instead of waiting for a writer.
    std::string fifo = (folder.Path() / "Fifo.csv").string();
    // Nobody ever opens the other end, so a tool that opened the FIFO for reading would block, and
    // RunTool with it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run = RunTool("dump " + fifo, errors);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(ErrorText().find("Fifo.csv"), std::string::npos) << ErrorText();
}

TEST_F(ScriptToolTest, EveryRefusedResourcePathIsAnErrorWithFileAndLine)
{
    // Each of the first seven rows breaks one path: climbing out with .., starting at the root,
    // using backslashes, holding a control character, or hiding in a method argument, even behind
    // a good first folder as in Items/../../x. The last row is good, with Disable standing where
    // an image path would be. The literal around \x01 is split because B and e would otherwise be
    // read as more hex digits.
    std::string chapter = Write("Paths.csv", std::string(Header) +
                                                 "0,Disable,a,../../etc/passwd,,,,\n"
                                                 "1,Disable,b,,/etc/passwd,,,\n"
                                                 "2,Disable,c,,,..\\..\\x,,\n"
                                                 "3,Disable,d,,,,SE/\x01" "Bell,\n"
                                                 "4,Disable,e,Characters/Mio,,,,ChapterGoto(../../../etc/passwd)\n"
                                                 "5,Disable,f,,,,,ChapterGotoByFlag(Flag:NovelData/Chapter1:/tmp/x)\n"
                                                 "6,Disable,g,,,,,ItemDisplay(Items/../../x)\n"
                                                 "7,Disable,h,Disable,,BGM/Omoide,,ChapterGoto(NovelData/Chapter1)\n");
    const char* expected[] = {"Paths.csv:2: ImagePath", "Paths.csv:3: BackgroundImagePath", "Paths.csv:4: BGMPath",
                              "Paths.csv:5: SEPath", "Paths.csv:6: ChapterGoto", "Paths.csv:7: ChapterGotoByFlag",
                              "Paths.csv:8: ItemDisplay"};
    std::string data = (folder.Path() / "data").string();
    for (const std::string& command : {"dump " + chapter, "run " + chapter + " --data-dir " + data}) {
        ToolRun run = RunTool(command, errors);
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_TRUE(run.Output.empty()) << run.Output;
        std::string text = ErrorText();
        for (const char* where : expected) {
            EXPECT_NE(text.find(where), std::string::npos) << where << " in " << text;
        }
        EXPECT_EQ(text.find("Paths.csv:9"), std::string::npos) << text;
    }
    // Nothing was played, so nothing was stored.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data" / "preferences.json"));
    // A bad --path is a fault of the command line and not of the chapter, hence status 2 where the
    // bad rows above gave 1.
    ToolRun run = RunTool("run " + Write("Chapter5.csv", std::string(Header) + "0,Disable,a,,,,,\n") +
                              " --path ../NovelData/Chapter5",
                          errors);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(ErrorText().find("--path"), std::string::npos) << ErrorText();
}

TEST_F(ScriptToolTest, MaxLinesPrintsExactlyThatManyAndRefusesANegativeCount)
{
    std::string chapter = Write("Loop.csv", std::string(Header) + "0,Disable,a,,,,,\n1,Disable,b,,,,,Goto(0)\n");
    for (int limit : {0, 1, 5}) {
        ToolRun run = RunTool("run " + chapter + " --max-lines " + std::to_string(limit), errors);
        EXPECT_EQ(run.Status, 1);
        // The count is of all printed objects, so a stopped run must not add a closing report, and
        // a limit of 0 prints nothing at all.
        EXPECT_EQ(JsonLines(run.Output).size(), static_cast<std::size_t>(limit)) << limit;
        EXPECT_NE(ErrorText().find("stopped after " + std::to_string(limit) + " lines"), std::string::npos)
            << ErrorText();
    }
    ToolRun run = RunTool("run " + chapter + " --max-lines -1", errors);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(ErrorText().find("--max-lines"), std::string::npos) << ErrorText();
}

// A story folder for the lint and the map: NovelData/<name>.csv.
std::string WriteStory(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& chapters)
{
    // Makes the story folder and NovelData below it in one call; an ofstream does not create
    // missing folders.
    std::filesystem::create_directories(folder / "NovelData");
    for (const auto& [name, rows] : chapters) {
        std::ofstream(folder / "NovelData" / (name + ".csv")) << Header << rows;
    }
    // The story's root is returned, not NovelData, because that is what lint and graph take as
    // their argument.
    return folder.string();
}

TEST_F(ScriptToolTest, LintExitsZeroWhenCleanOneWithFindingsAndTwoOnAWrongCommandLine)
{
    // Both targets of the choice exist and each leads to an ending, so every line can be reached
    // and nothing is left to report.
    std::string clean = WriteStory(folder.Path() / "clean", {{"Chapter0", "0,Disable,a,,,,,Select2(x:y:1:2)\n"
                                                                         "1,Disable,b,,,,,GotoTitle\n"
                                                                         "2,Disable,c,,,,,GotoEndRoll\n"}});
    ToolRun run = RunTool("lint " + clean, errors);
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("no findings"), std::string::npos) << run.Output;

    std::string faulty = WriteStory(folder.Path() / "faulty", {{"Chapter0", "0,Disable,a,,,,,GotoByFlag(Brave:1:2)\n"
                                                                           "1,Disable,b,,,,,GotoTitle\n"
                                                                           "2,Disable,c,,,,,GotoEndRoll\n"}});
    run = RunTool("lint " + faulty, errors);
    EXPECT_EQ(run.Status, 1);
    // One finding a line, FILE:LINE: first, then the summary.
    EXPECT_NE(run.Output.find("NovelData/Chapter0.csv:2: flag \"Brave\" is read here"), std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("NovelData/Chapter0.csv:3: no playthrough reaches line ID 1"), std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("2 findings"), std::string::npos) << run.Output;

    // In order: an unknown option, two story folders, a state limit of zero, a folder that does
    // not exist, a graph without an output file, and an output extension that is not supported.
    for (const std::string& wrong : std::vector<std::string>{"lint " + clean + " --bogus", "lint " + clean + " " + faulty,
                                     "lint " + clean + " --max-states 0", std::string("lint /no/such/folder"),
                                     "graph " + clean, "graph " + clean + " -o map.png"}) {
        EXPECT_EQ(RunTool(wrong, errors).Status, 2) << wrong;
    }
}

TEST_F(ScriptToolTest, LintNamesAnUnclosedBracketAndJumpsThatGoNowhere)
{
    std::string story = WriteStory(folder.Path() / "brackets", {{"Chapter0", "0,Disable,a,,,,,Shake\n"
                                                                             "1,Disable,b,,,,,ChapterGoto(\n"},
                                                                {"Chapter1", "0,Disable,a,,,,,Goto(-5)\n"
                                                                             "1,Disable,b,,,,,ChapterGoto(NovelData/NoSuchChapter)\n"}});
    ToolRun run = RunTool("lint " + story, errors);
    EXPECT_EQ(run.Status, 1);
    for (const char* finding : {"NovelData/Chapter0.csv:3: the method call \"ChapterGoto(\" has no closing bracket",
                                "NovelData/Chapter1.csv:2: Goto target -5 is no line ID of this chapter",
                                "NovelData/Chapter1.csv:3: ChapterGoto chapter"}) {
        EXPECT_NE(run.Output.find(finding), std::string::npos) << finding << "\n" << run.Output;
    }
}

TEST_F(ScriptToolTest, GraphWritesDotSvgAndASelfContainedPage)
{
    std::string story = WriteStory(folder.Path() / "story", {{"Chapter0", "0,Disable,a,,,,,Select2(行く:戻る:1:2)\n"
                                                                         "1,Disable,b,,,,,GotoTitle\n"
                                                                         "2,Disable,c,,,,,GotoEndRoll\n"}});
    for (const char* extension : {".dot", ".svg", ".html"}) {
        std::string output = (folder.Path() / (std::string("map") + extension)).string();
        ToolRun run = RunTool("graph " + story + " -o " + output, errors);
        ASSERT_EQ(run.Status, 0) << ErrorText();
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        // The button's label must survive in each format, which also shows that Japanese text is
        // written unchanged.
        EXPECT_NE(text.find("行く"), std::string::npos) << extension;
        if (std::string(extension) != ".dot") {
            EXPECT_NE(text.find("<svg"), std::string::npos) << extension;
        }
        if (std::string(extension) == ".html") {
            // An XML declaration is only allowed at the very start of an XML document, so it has
            // to go when the SVG is placed inside a page. No src= means that the page loads no
            // script or image from another file.
            EXPECT_EQ(text.find("<?xml"), std::string::npos);
            EXPECT_EQ(text.find("src="), std::string::npos);
        }
    }
}

TEST_F(ScriptToolTest, RunAnswersChoicesByButtonNumberAndTracesEveryDecision)
{
    std::string chapter = Write("Chapter6.csv", std::string(Header) +
                                                    "0,Disable,どうする,,,,,Select3(a:b:c:10:20:30)\n"
                                                    "10,Disable,a,,,,,GotoTitle\n"
                                                    "20,Disable,b,,,,,SetFlagTrue(Brave)\n"
                                                    "21,Disable,b2,,,,,GotoByFlag(Brave:30:10)\n"
                                                    "30,Disable,c,,,,,GotoEndRoll\n");
    ToolRun run = RunTool("run " + chapter + " --trace --choose 0=#2", errors);
    ASSERT_EQ(run.Status, 0) << ErrorText();
    std::vector<std::string> decisions;
    std::vector<int> shown;
    for (const auto& event : JsonLines(run.Output)) {
        if (event.contains("trace")) decisions.push_back(event["trace"]["decision"]);
        if (event.contains("line")) shown.push_back(event["line"]);
        if (event.contains("trace") && event["trace"]["line"] == 0) {
            EXPECT_NE(event["trace"]["choices"][0].get<std::string>().find("Select3: button 2 (\"b\")"),
                      std::string::npos)
                << event;
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 20, 21, 30}));
    // One decision for each line shown, in the same order, including the plain step from 20 to 21
    // where nothing jumps.
    EXPECT_EQ(decisions, (std::vector<std::string>{"the choice's target: jump to line ID 20", "no jump: the next line",
                                                   "GotoByFlag: Brave = 1, so line ID 30",
                                                   "GotoEndRoll: the end roll, then the title"}));

    // A button that is not there: FILE:LINE: first.
    run = RunTool("run " + chapter + " --choose 0=#4", errors);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(ErrorText().find(chapter + ":2: --choose 0=#4: button 4 of Select3 is not open"), std::string::npos)
        << ErrorText();
}

}  // namespace
