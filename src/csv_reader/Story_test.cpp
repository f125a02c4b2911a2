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
