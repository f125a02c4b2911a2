/*
 * Checks that both parsers accept well-formed text, Japanese captions and names included, and
 * refuse malformed text with a message that tells where the fault lies. The JSON is passed in as
 * literals, so no data file or resource root is needed.
 */
#include "utils/GameData.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oboro {
namespace {

TEST(GameData, TheShippedFormsReadAndBadFilesNameTheFileAndTheFault)
{
    std::vector<ChapterEntry> chapters =
        ParseChapterList(R"({"chapters":[{"chapterPath":"NovelData/Chapter0","caption":"序章"}]})");
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].caption, "序章");
    EXPECT_EQ(ParseItemCatalogue(R"({"items":[{"key":"Katana","sprite":"Items/Katana","name":"朧切","description":"刀"}]})")
                  .at(0)
                  .name,
              "朧切");

    struct Case {
        bool Chapters;
        const char* Text;
        const char* Fault;
    };
    // The texts fail at successive stages: "{" is no JSON, "[]" is valid JSON but no object,
    // {"list":[]} is an object without the array. A value of the wrong type, such as the 3 for
    // "name", is reported as a missing string.
    const Case cases[] = {
        {true, "{", "Data/ChapterList is not valid JSON"},
        {true, "[]", "Data/ChapterList is not a JSON object"},
        {true, R"({"list":[]})", "Data/ChapterList has no \"chapters\" array"},
        {true, R"({"chapters":[{"caption":"序章"}]})", "entry 0 has no string \"chapterPath\""},
        {true, R"({"chapters":[{"chapterPath":"","caption":"序章"}]})", "entry 0 has an empty \"chapterPath\""},
        {false, R"({"items":[{"key":"Katana","sprite":"Items/Katana","name":3,"description":""}]})",
         "Data/ItemCatalogue: entry 0 has no string \"name\""},
    };
    for (const Case& c : cases) {
        try {
            if (c.Chapters) {
                ParseChapterList(c.Text);
            } else {
                ParseItemCatalogue(c.Text);
            }
            // Reached only when the parser did not throw, so a bad text that is quietly accepted
            // fails the test.
            ADD_FAILURE() << c.Text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Fault), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace oboro
