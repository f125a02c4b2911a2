/*
 * Runs the reader and the script converter on small texts, most of them in tables of cases whose
 * name is printed when a check fails. Reader results are collected by RecordingReceiver, which
 * turns rows into strings that can be compared whole. Where the wording of an error matters, the
 * tests catch the exception themselves and report a failure if none was thrown. Only the tests of
 * Read and Export need files, and they work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "csv_reader/CsvConverter.h"
#include "csv_reader/CsvReader.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"

namespace oboro {
namespace {

// Keeps every row as "column=cell" pairs, in header order.
struct RecordingReceiver : IReadableCsv {
    // Holds copies, because the cells passed to Read are views that the reader reuses for the next
    // row.
    std::vector<std::vector<std::string>> Rows;
    std::vector<int> LineNumbers;
    void Read(const CsvRow& lineData) override
    {
        std::vector<std::string> row;
        for (const std::string& column : lineData.Columns()) {
            // Looks the cell up by name rather than by position. With the header "A,A,B" and the
            // row "1,2,3", both A columns therefore show 2, the cell of the later one.
            row.push_back(column + "=" + std::string(lineData.At(column)));
        }
        Rows.push_back(row);
        LineNumbers.push_back(lineData.LineNumber());
    }
};

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvReader, SplitsRowsByTheHeaderAsWritten)
{
    struct Case {
        const char* Name;
        std::string Text;
        Rows Expected;
        std::vector<int> LineNumbers;
    };
    const std::vector<Case> cases{
        {"only a header", "A,B", {}, {}},
        {"only a header and its line end", "A,B\r\n", {}, {}},
        {"last line without a terminator", "A,B\n1,2", {{"A=1", "B=2"}}, {2}},
        {"LF, CR and CR LF line ends", "A,B\n1,2\r3,4\r\n5,6\n", {{"A=1", "B=2"}, {"A=3", "B=4"}, {"A=5", "B=6"}}, {2, 3, 4}},
        {"more cells than the header", "A,B\n1,2,3,4", {{"A=1", "B=2"}}, {2}},
        {"empty cells", "A,B,C\n,,\n1,,", {{"A=", "B=", "C="}, {"A=1", "B=", "C="}}, {2, 3}},
        {"comments wherever they stand", "A,B\n#x,y\n1,2\n# note\n#\n3,4\n#end", {{"A=1", "B=2"}, {"A=3", "B=4"}}, {3, 6}},
        {"a space before # makes a data row", "A,B\n #x,y", {{"A= #x", "B=y"}}, {2}},
        {"quotes and spaces stay in cells", "A,B\n\"x\", y \n", {{"A=\"x\"", "B= y "}}, {2}},
        {"header names are not trimmed", " A ,\"B\"\n1,2", {{" A =1", "\"B\"=2"}}, {2}},
        {"a later column of the same name wins", "A,A,B\n1,2,3", {{"A=2", "A=2", "B=3"}}, {2}},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF" "A\n1", {{"A=1"}}, {2}},
        {"full-width text", "名前,本文\n澪,……おかえりなさい。", {{"名前=澪", "本文=……おかえりなさい。"}}, {2}},
    };
    for (const Case& c : cases) {
        RecordingReceiver receiver;
        // The static ReadText needs no resource root, so these cases use no files.
        CsvReader::ReadText("Test", c.Text, receiver);
        EXPECT_EQ(receiver.Rows, c.Expected) << c.Name;
        EXPECT_EQ(receiver.LineNumbers, c.LineNumbers) << c.Name;
    }
}

TEST(CsvReader, BadTextsFailWithTheirPlaceAndKeepEarlierRows)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Message;
        std::size_t RowsBefore;
        bool IndexError;
    };
    const std::vector<Case> cases{
        {"empty text", "", "NovelData/Test.csvにあるCSVファイルの先頭にはKeyを記述してください", 0, false},
        {"fewer cells than the header", "A,B,C\n1,2,3\n1,2",
         "NovelData/Test.csv:3: the row has 2 cells but the header names 3 columns", 1, true},
        {"one cell", "A,B\nx", "NovelData/Test.csv:2: the row has 1 cells but the header names 2 columns", 0, true},
        {"empty line between rows", "A\n1\n\n2", "NovelData/Test.csv:3: empty line", 1, false},
        {"two line ends at the end", "A\n1\n\n", "NovelData/Test.csv:3: empty line", 1, false},
        {"empty line right after the header", "A\r\n\r\n1", "NovelData/Test.csv:2: empty line", 0, false},
    };
    for (const Case& c : cases) {
        RecordingReceiver receiver;
        try {
            CsvReader::ReadText("NovelData/Test.csv", c.Text, receiver);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const std::out_of_range& error) {
            // std::out_of_range is a logic_error and not a runtime_error, so each error reaches
            // just one of the two handlers, and IndexError says which one the case expects. An
            // exception of another type would leave the test and fail it.
            EXPECT_TRUE(c.IndexError) << c.Name;
            EXPECT_EQ(std::string(error.what()), c.Message) << c.Name;
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(c.IndexError) << c.Name;
            // Compares only the beginning, because the empty-line message goes on with an
            // explanation that the table does not repeat.
            EXPECT_TRUE(std::string(error.what()).starts_with(c.Message)) << c.Name << ": " << error.what();
        }
        EXPECT_EQ(receiver.Rows.size(), c.RowsBefore) << c.Name;
    }
}

TEST(CsvReader, ReadsResourcesAndNamesAMissingOne)
{
    engine::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "NovelData");
    engine::WriteFileAtomically(folder / "NovelData/Chapter0.csv", "A\n1\n");
    // The reader keeps a reference to this object, so it has to be declared first and outlive the
    // reader.
    engine::ResourceRoot resources(folder.Path());
    CsvReader reader(resources);

    RecordingReceiver receiver;
    // The path is given without its extension, though the file on disk is Chapter0.csv.
    reader.Read("NovelData/Chapter0", receiver);
    EXPECT_EQ(receiver.Rows, (Rows{{"A=1"}}));

    try {
        reader.Read("NovelData/Chapter99", receiver);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        // The message repeats the path as the caller gave it, without an extension.
        EXPECT_EQ(std::string(error.what()), "NovelData/Chapter99にCSVファイルは存在しません");
    }
}

TEST(CsvReader, AMissingColumnIsAKeyErrorNamingItAndTheLine)
{
    struct NeedsText : IReadableCsv {
        // The value does not matter, only that At throws. The row itself is well formed, with two
        // cells for two columns, so the error arises inside the receiver and must pass through
        // ReadText unchanged.
        void Read(const CsvRow& lineData) override { (void)lineData.At("Text"); }
    } receiver;
    try {
        CsvReader::ReadText("NovelData/Test", "ID,Txet\n1,a", receiver);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "NovelData/Test:2: the header has no column \"Text\"");
    }
}

// ---------------------------------------------------------------------------
// The script converter

TEST(CsvConverter, MovesAKnownSpeakerLabelIntoTheNameColumn)
{
    struct Case {
        const char* Name;
        std::string Raw;
        std::string Converted;
    };
    // In "only a label", text and label are both six bytes long, and the label must be shorter
    // than the text to apply. The ASCII colon differs from the three-byte full-width one, so "湊:"
    // matches no label and stays in the text. The old names x and 千景 show that the second cell is
    // overwritten, not filled only when empty.
    const std::vector<Case> cases{
        {"label", "0,,澪：……おかえりなさい。,Characters/Mio_Normal", "0,澪,……おかえりなさい。,Characters/Mio_Normal"},
        {"full name", "1,,霧谷宗玄：わしが話そう。", "1,宗玄,わしが話そう。"},
        {"unnamed speakers", "2,x,？：誰？,\n3,,？？：だれ,", "2,???,誰？,\n3,???,だれ,"},
        {"no label", "4,,霧が出てきた。,,", "4,Disable,霧が出てきた。,,"},
        {"spaces trimmed before the label test", "5,,　 湊：やあ 　,a", "5,湊,やあ,a"},
        {"spaces trimmed without a label", "6,,　 narration　,a", "6,Disable,narration,a"},
        {"only a label is not converted", "7,,湊：,a", "7,Disable,湊：,a"},
        {"an ASCII colon is no label", "8,,湊:やあ", "8,Disable,湊:やあ"},
        {"an old name is replaced", "9,千景,澪：うん", "9,澪,うん"},
        {"comment copied unchanged", "# 湊：ここは注釈 ,", "# 湊：ここは注釈 ,"},
        {"two cells copied unchanged", "10, 湊：やあ", "10, 湊：やあ"},
        {"one cell copied unchanged", " 湊：やあ ", " 湊：やあ "},
        {"CR LF becomes LF", "11,,湊：a\r\n12,,b", "11,湊,a\n12,Disable,b"},
    };
    for (const Case& c : cases) {
        std::string header = "ID,CharacterName,Text,ImagePath\n";
        // The last raw line has no line end, but the output does, hence the added "\n".
        EXPECT_EQ(CsvConverter::Convert(header + c.Raw), header + c.Converted + "\n") << c.Name;
    }
    // A header without rows is valid and gains only its line end.
    EXPECT_EQ(CsvConverter::Convert("ID,CharacterName,Text"), "ID,CharacterName,Text\n");
}

TEST(CsvConverter, GoesThroughTheSpeakerTableOnceInOrder)
{
    auto speakers = CsvConverter::Speakers();
    // Update this count when a row is added to the speaker table or removed from it.
    ASSERT_EQ(speakers.size(), 24u);
    const CsvConverter::CharData& earlier = speakers[0];
    // Finds the first row that gives another name than the first row. As the table stands, the
    // first two rows both give 湊, so this is "澪：".
    auto other = std::find_if(speakers.begin(), speakers.end(),
                              [&](const CsvConverter::CharData& row) { return row.After != earlier.After; });
    ASSERT_NE(other, speakers.end());
    const CsvConverter::CharData& later = *other;
    std::string header = "ID,CharacterName,Text\n";
    auto converted = [&](std::string text) { return CsvConverter::Convert(header + "0,," + text); };

    // In table order both labels apply and the later names the speaker.
    EXPECT_EQ(converted(std::string(earlier.Before) + std::string(later.Before) + "x"),
              header + "0," + std::string(later.After) + ",x\n");
    // Against table order only the first label is cut: the table is not
    // gone through again.
    EXPECT_EQ(converted(std::string(later.Before) + std::string(earlier.Before) + "x"),
              header + "0," + std::string(later.After) + "," + std::string(earlier.Before) + "x\n");
}

TEST(CsvConverter, SpeakerTableLabelsEndInAFullWidthColon)
{
    // Collects every row, despite its name. The lookups at the end use operator[], so a label
    // missing from the table gives an empty name and a failed comparison instead of an error.
    std::map<std::string_view, std::string_view> unnamed;
    for (const CsvConverter::CharData& row : CsvConverter::Speakers()) {
        EXPECT_TRUE(row.Before.ends_with("：")) << row.Before;
        // A label that was only the colon would be cut from any longer text starting with one.
        EXPECT_GT(row.Before.size(), std::string_view("：").size()) << row.Before;
        EXPECT_FALSE(row.After.empty()) << row.Before;
        unnamed[row.Before] = row.After;
    }
    EXPECT_EQ(unnamed["？："], "???");
    EXPECT_EQ(unnamed["？？："], "???");
}

TEST(CsvConverter, RefusesEmptyTextsAndEmptyLines)
{
    try {
        CsvConverter::Convert("");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "CSVファイルの先頭にはKeyを記述してください");
    }
    try {
        CsvConverter::Convert("ID,CharacterName,Text\n0,,a\n\n1,,b");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("line 3: empty line")) << error.what();
    }
}

TEST(CsvConverter, ExportWritesTheChapterFileAndLogsItsPath)
{
    engine::TemporaryFolder folder;
    // Created before Export runs, so that the message is captured.
    engine::LogCapture log;
    std::filesystem::path path = CsvConverter::Export("ID,CharacterName,Text\n0,,湊：a", folder.Path(), "Chapter3");
    EXPECT_EQ(path, folder.Path() / "NovelData" / "Chapter3.csv");
    // Also shows that the file ends its last line, although the raw text did not.
    EXPECT_EQ(engine::ReadWholeFile(path), "ID,CharacterName,Text\n0,湊,a\n");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Export Csv : " + path.string()));

    // A failed conversion writes nothing, and names with folders are refused.
    EXPECT_THROW(CsvConverter::Export("", folder.Path(), "Chapter4"), std::runtime_error);
    // The conversion comes before any writing, so not even an empty file may be left.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "NovelData" / "Chapter4.csv"));
    for (const char* name : {"", ".", "..", "../Chapter5", "Sub/Chapter5"}) {
        // The raw text "ID" is a valid header, so the exception can only come from the name check.
        EXPECT_THROW(CsvConverter::Export("ID", folder.Path(), name), std::invalid_argument) << name;
    }
}

}  // namespace
}  // namespace oboro
