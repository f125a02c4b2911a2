// The story check: every chapter file of resources/NovelData against the
// reader, the method vocabulary and the resources. Every problem is listed
// at once, each with its file and line, so a writer fixes them in one go.
// (The check itself is the writers' tool's, script_tool/Story.h; the lint
// of every playthrough is tested in script_tool/Lint_test.cpp.)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "csv_reader/CsvConverter.h"
#include "engine/storage/Files.h"
#include "script_tool/Story.h"

namespace oboro {
namespace {

const std::filesystem::path ResourceFolder = OBORO_RESOURCE_DIR;

TEST(Story, EveryChapterReadsAndEverythingItNamesExists)
{
    script_tool::Story story = script_tool::Story::Load(ResourceFolder);
    ASSERT_FALSE(story.Chapters().empty());
    ASSERT_GE(story.ChapterIndex("NovelData/Chapter0"), 0);
    std::vector<script_tool::Finding> problems = story.Check();
    std::string text;
    for (const script_tool::Finding& problem : problems) {
        text += "\n  " + problem.Text();
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems in the story:" << text;
}

// The house style of the shipped story: every chapter opens on its title card.
TEST(Story, EveryChapterOpensWithItsTitleCard)
{
    script_tool::Story story = script_tool::Story::Load(ResourceFolder);
    for (const script_tool::StoryChapter& chapter : story.Chapters()) {
        ASSERT_FALSE(chapter.Values().empty()) << chapter.File;
        const ConversationMethod* title = chapter.Values().front().FindMethod("ChapterStart");
        EXPECT_TRUE(title != nullptr && title->Args.size() == 2 && !title->Args[0].empty())
            << chapter.File << ":" << chapter.FileLine(0) << ": the first line shows no title card";
    }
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
