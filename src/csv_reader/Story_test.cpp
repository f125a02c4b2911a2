// The story check: every chapter file of resources/NovelData against the
// reader, the method vocabulary and the resources. Every problem is listed
// at once, each with its file and line, so a writer fixes them in one go.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "csv_reader/CsvConverter.h"
#include "csv_reader/CsvReader.h"
#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "novel/model/Chapter.h"

namespace oboro {
namespace {

const std::filesystem::path ResourceFolder = OBORO_RESOURCE_DIR;

// The method vocabulary of the game: the presenter's, the chapter player's
// and the stage-effect receivers' names.
const std::set<std::string, std::less<>> KnownMethods{
    "CharacterFade", "FadeBGM", "SEDelay", "BackgroundFade", "WaitTextDisplay",
    "WaitTextDisplayWithDisableCharacterName", "Select1", "Select2", "Select3", "SelectChapter5", "Select5-2",
    "SelectForChapter9-1_1", "SelectForChapter9_2", "SelectForChapter9-2", "Goto", "GotoByFlag", "ChapterGoto",
    "ChapterGotoByFlag", "ChapterGotoWithAd", "GotoTitle", "GotoEndRoll", "CharacterFadeIn", "CharacterFadeOut",
    "CharacterMoveUp", "CharacterMoveDown", "FadeInBGM", "FadeOutBGM", "SetFlagTrue", "SetFlagFalse", "ItemDisplay",
    "ItemUnDisplay", "ItemGet", "ItemDelete", "Shake", "ChapterStart"};

// Argument positions that hold line IDs of the same chapter. Positions from
// `From` to `To` must all be there; `Open` also takes every later argument
// (the third choice of "SelectForChapter9_2" has one target per visit).
struct TargetPositions {
    std::size_t From;
    std::size_t To;
    bool Open = false;
};
const std::map<std::string, TargetPositions, std::less<>> LineTargets{
    {"Goto", {0, 0}},
    {"GotoByFlag", {1, 2}},
    {"Select1", {1, 1}},
    {"Select2", {2, 3}},
    {"Select3", {3, 5}},
    {"SelectChapter5", {4, 7}},
    {"Select5-2", {5, 10}},
    {"SelectForChapter9-1_1", {3, 6}},
    {"SelectForChapter9_2", {3, 5, true}},
    {"SelectForChapter9-2", {4, 8}},
};
// Argument positions that hold chapter paths.
const std::map<std::string, TargetPositions, std::less<>> ChapterTargets{
    {"ChapterGoto", {0, 0}},
    {"ChapterGotoWithAd", {0, 0}},
    {"ChapterGotoByFlag", {1, 2}},
};

// A chapter that also remembers the file line of each of its lines.
struct NumberedChapter : IReadableCsv {
    explicit NumberedChapter(std::string path)
        : Lines(std::move(path), 0)
    {
    }
    void Read(const CsvRow& lineData) override
    {
        Lines.Read(lineData);
        FileLines.push_back(lineData.LineNumber());
    }
    Chapter Lines;
    std::vector<int> FileLines;
};

std::set<std::string> ItemKeys()
{
    std::set<std::string> keys;
    auto catalogue = nlohmann::json::parse(engine::ReadWholeFile(ResourceFolder / "Data/ItemCatalogue.json"));
    for (const auto& item : catalogue.at("items")) {
        keys.insert(item.at("key").get<std::string>());
    }
    return keys;
}

class StoryCheck {
public:
    StoryCheck()
        : _resources(ResourceFolder)
        , _items(ItemKeys())
    {
    }

    void CheckChapterFile(const std::string& chapterPath)
    {
        NumberedChapter chapter(chapterPath);
        try {
            CsvReader(_resources).Read(chapterPath, chapter);
        } catch (const std::exception& error) {
            Problems.push_back(error.what());
            return;
        }
        if (chapter.Lines.Values().empty()) {
            Problems.push_back(chapterPath + ".csv: the chapter has no lines");
            return;
        }
        std::set<int> ids;
        for (const Conversation& line : chapter.Lines.Values()) {
            ids.insert(line.ID);
        }
        const std::vector<Conversation>& lines = chapter.Lines.Values();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            _where = chapterPath + ".csv:" + std::to_string(chapter.FileLines[i]) + " (ID " +
                     std::to_string(lines[i].ID) + ")";
            CheckLine(lines[i], ids);
        }
    }

    std::vector<std::string> Problems;

private:
    void Report(const std::string& problem) { Problems.push_back(_where + ": " + problem); }

    void CheckResource(const std::string& path, engine::ResourceKind kind, const std::string& what)
    {
        if (path.empty() || path == "Disable") {
            return;
        }
        try {
            if (!_resources.Exists(path, kind)) {
                Report(what + " \"" + path + "\" names no " + std::string(engine::ResourceKindName(kind)) +
                       " resource");
            }
        } catch (const std::exception& error) {
            Report(what + ": " + error.what());
        }
    }

    void CheckLine(const Conversation& line, const std::set<int>& ids)
    {
        CheckResource(line.ImagePath, engine::ResourceKind::Sprite, "ImagePath");
        CheckResource(line.BackgroundPath, engine::ResourceKind::Template, "BackgroundImagePath");
        CheckResource(line.BGMPath, engine::ResourceKind::Audio, "BGMPath");
        CheckResource(line.SEPath, engine::ResourceKind::Audio, "SEPath");
        for (const ConversationMethod& method : line.Methods) {
            if (!KnownMethods.contains(method.Name)) {
                Report("unknown method \"" + method.Name + "\"");
                continue;
            }
            if (auto targets = LineTargets.find(method.Name); targets != LineTargets.end()) {
                CheckArguments(method, targets->second, [&](const std::string& argument, std::size_t position) {
                    std::optional<int> id;
                    try {
                        id = ParseScriptInteger(argument, "");
                    } catch (const std::exception&) {
                    }
                    if (!id) {
                        Report(method.Name + " argument " + std::to_string(position + 1) + " \"" + argument +
                               "\" is not a line ID");
                    } else if (!ids.contains(*id)) {
                        Report(method.Name + " target " + std::to_string(*id) + " is no line ID of this chapter");
                    }
                });
            }
            if (auto targets = ChapterTargets.find(method.Name); targets != ChapterTargets.end()) {
                CheckArguments(method, targets->second, [&](const std::string& argument, std::size_t) {
                    if (!argument.starts_with("NovelData/")) {
                        Report(method.Name + " chapter \"" + argument + "\" is not under NovelData/");
                    }
                    CheckResource(argument.empty() ? "(empty)" : argument, engine::ResourceKind::Text,
                                  method.Name + " chapter");
                });
            }
            if (method.Name == "ItemDisplay") {
                CheckResource(method.Args[0].empty() ? "(empty)" : method.Args[0], engine::ResourceKind::Template,
                              "ItemDisplay picture");
            }
            if ((method.Name == "ItemGet" || method.Name == "ItemDelete") && !_items.contains(method.Args[0])) {
                Report(method.Name + " item \"" + method.Args[0] + "\" is not in Data/ItemCatalogue.json");
            }
        }
    }

    template <class Check>
    void CheckArguments(const ConversationMethod& method, TargetPositions positions, Check check)
    {
        if (method.Args.size() <= positions.To) {
            Report(method.Name + " needs " + std::to_string(positions.To + 1) + " arguments, has " +
                   std::to_string(method.Args.size()));
        }
        std::size_t last = positions.Open ? method.Args.size() : std::min(positions.To + 1, method.Args.size());
        for (std::size_t position = positions.From; position < last; ++position) {
            check(method.Args[position], position);
        }
    }

    engine::ResourceRoot _resources;
    std::set<std::string> _items;
    std::string _where;
};

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

TEST(Story, EveryChapterReadsAndEverythingItNamesExists)
{
    std::vector<std::string> chapterPaths;
    for (const auto& entry : std::filesystem::directory_iterator(ResourceFolder / "NovelData")) {
        if (entry.path().extension() == ".csv") {
            chapterPaths.push_back("NovelData/" + entry.path().stem().string());
        }
    }
    std::sort(chapterPaths.begin(), chapterPaths.end());
    ASSERT_FALSE(chapterPaths.empty());
    ASSERT_TRUE(std::find(chapterPaths.begin(), chapterPaths.end(), "NovelData/Chapter0") != chapterPaths.end());

    StoryCheck check;
    for (const std::string& path : chapterPaths) {
        check.CheckChapterFile(path);
    }
    EXPECT_TRUE(check.Problems.empty()) << check.Problems.size() << " problems in the story:" << Join(check.Problems);
}

TEST(Story, ConverterSpeakerTableMatchesTheStoryData)
{
    auto table = nlohmann::json::parse(engine::ReadWholeFile(ResourceFolder / "Data/SpeakerTable.json"));
    std::vector<std::pair<std::string, std::string>> data;
    for (const auto& row : table.at("speakers")) {
        data.emplace_back(row.at("before").get<std::string>(), row.at("after").get<std::string>());
    }
    std::vector<std::pair<std::string, std::string>> code;
    for (const CsvConverter::CharData& row : CsvConverter::Speakers()) {
        code.emplace_back(row.Before, row.After);
    }
    EXPECT_EQ(code, data);
}

}  // namespace
}  // namespace oboro
