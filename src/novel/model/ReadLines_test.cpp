#include <gtest/gtest.h>

#include <climits>

#include "novel/model/ReadLines.h"
#include "novel/model/ReadingSnapshot.h"

namespace oboro {
namespace {

TEST(ReadLines, MarksRunsCompactlyAndReadsThemBack)
{
    ReadLines lines;
    // Out of order, with repeats, joining runs from both sides.
    for (int id : {5, 6, 7, 3, 1, 2, 4, 7, 10, 12, 11, -2, 0, -1}) {
        lines.Mark("NovelData/Chapter1", id);
    }
    EXPECT_FALSE(lines.Mark("NovelData/Chapter1", 4));
    EXPECT_TRUE(lines.Mark("NovelData/Chapter2", 4));
    EXPECT_EQ(lines.ToJson(),
              R"({"version":1,"chapters":{"NovelData/Chapter1":[[-2,7],[10,12]],"NovelData/Chapter2":[[4,4]]}})");
    for (int id = -3; id <= 13; ++id) {
        bool read = (id >= -2 && id <= 7) || (id >= 10 && id <= 12);
        EXPECT_EQ(lines.IsRead("NovelData/Chapter1", id), read) << id;
    }
    EXPECT_FALSE(lines.IsRead("NovelData/Chapter3", 0));
    EXPECT_EQ(lines.Count(), 14u);
    EXPECT_EQ(ReadLines::FromJson(lines.ToJson()), lines);
    ReadLines edges;
    edges.Mark("C", INT_MAX);
    edges.Mark("C", INT_MIN);
    edges.Mark("C", INT_MAX - 1);
    EXPECT_TRUE(edges.IsRead("C", INT_MAX) && edges.IsRead("C", INT_MIN) && !edges.IsRead("C", 0));
    EXPECT_EQ(ReadLines::FromJson(edges.ToJson()), edges);

    for (const char* bad : {"", "[]", R"({"chapters":{}})", R"({"version":2,"chapters":{}})",
                            R"({"version":1,"chapters":{"C":[[3,1]]}})", R"({"version":1,"chapters":{"C":[[1]]}})",
                            R"({"version":1,"chapters":{"C":[[0,99999999]]}})"}) {
        EXPECT_THROW(ReadLines::FromJson(bad), SnapshotError) << bad;
    }
}

}  // namespace
}  // namespace oboro
