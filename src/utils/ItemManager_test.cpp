#include "utils/ItemManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BuildSettings.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/Encrypter.h"

namespace oboro {
namespace {

class ItemManagerTest : public ::testing::Test {
protected:
    void SetUp() override { JsonClient::UseDataFolder(folder.Path()); }
    std::filesystem::path RecordFile() const
    {
        // Matches the path JsonClient uses for a scrambled record: the key itself is enciphered to
        // make the file name.
        return folder.Path() / "AppData" / (Encrypter(BuildSettings::SaveFileWord).Encipher("Item") + ".txt");
    }
    std::string StoredJson() const
    {
        return Encrypter(BuildSettings::SaveFileWord).Decrypt(engine::ReadWholeFile(RecordFile()));
    }
    engine::TemporaryFolder folder;
};

TEST_F(ItemManagerTest, AFreshInstallHoldsNothingAndWritesNothing)
{
    EXPECT_FALSE(ItemManager::HasItem("Katana"));
    EXPECT_FALSE(ItemManager::HasItem(""));
    // Looking an item up must not create the record.
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));
}

TEST_F(ItemManagerTest, KeepsFirstAcquisitionOrderWithoutDuplicatesAndRewritesEveryTime)
{
    ItemManager::SetItem("Katana");
    ItemManager::SetItem("古びた十円玉");
    // The repeated item must neither be added again nor move behind the second one.
    ItemManager::SetItem("Katana");
    EXPECT_EQ(StoredJson(), R"({"values":["Katana","古びた十円玉"]})");
    EXPECT_TRUE(ItemManager::HasItem("Katana"));
    EXPECT_FALSE(ItemManager::HasItem("katana"));  // case-sensitive
    EXPECT_FALSE(ItemManager::HasItem("Kata"));

    ItemManager::DeleteItem("Katana");
    EXPECT_FALSE(ItemManager::HasItem("Katana"));
    EXPECT_EQ(StoredJson(), R"({"values":["古びた十円玉"]})");

    // Deleting what is not held changes nothing but still writes the record.
    std::filesystem::remove(RecordFile());
    // With the record gone, the inventory reads as empty, and the file that reappears proves that
    // the deletion saved it.
    ItemManager::DeleteItem("KiriyaZyou");
    EXPECT_EQ(StoredJson(), R"({"values":[]})");
}

// An empty record is one cut short (the game never writes one): like any
// record that does not read it is set aside and its previous generation
// read, so the items it held are not lost.
TEST_F(ItemManagerTest, AnEmptyOrBrokenRecordIsSetAsideAndLosesNothing)
{
    for (std::string damaged : {std::string(),
             Encrypter(BuildSettings::SaveFileWord).Encipher(R"({"values":"Katana"})")}) {
        SCOPED_TRACE(damaged.empty() ? "empty" : "broken");
        std::filesystem::remove_all(folder.Path());
        engine::StoredFileReport::Clear();
        ItemManager::SetItem("Katana");
        ItemManager::SetItem("FurubitaZyuuen");
        engine::WriteFileAtomically(RecordFile(), damaged);
        engine::LogCapture log;
        EXPECT_TRUE(ItemManager::HasItem("Katana"));  // the previous generation
        EXPECT_FALSE(ItemManager::HasItem("FurubitaZyuuen"));
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines()[0].Level, engine::LogLevel::Error);
        EXPECT_NE(log.Lines()[0].Text.find(RecordFile().string()), std::string::npos) << log.Lines()[0].Text;
        EXPECT_EQ(engine::StoredFileReport::Recoveries().size(), 1u);
        ItemManager::SetItem("KiriyaZyou");
        EXPECT_TRUE(ItemManager::HasItem("KiriyaZyou"));
        EXPECT_TRUE(ItemManager::HasItem("Katana"));
        std::filesystem::path aside = RecordFile();
        aside += ".corrupt-1";
        EXPECT_EQ(engine::ReadWholeFile(aside), damaged);
    }
    engine::StoredFileReport::Clear();
}


// A data folder that cannot be written (full, read-only: here a file stands
// where the records' folder should be) once lost every item gained. The
// change is kept in memory, read back from there, said once in the log,
// and written as soon as the folder can be written again.
TEST_F(ItemManagerTest, AnItemGainedWhileSavingFailsIsKeptAndWrittenLater)
{
    engine::WriteFileAtomically(folder.Path() / "AppData", "not a folder");
    engine::LogCapture log;
    ItemManager::SetItem("FurubitaZyuuen");
    ItemManager::SetItem("KiriyaZyou");
    EXPECT_TRUE(ItemManager::HasItem("FurubitaZyuuen"));
    EXPECT_TRUE(ItemManager::HasItem("KiriyaZyou"));
    EXPECT_TRUE(engine::StoredFileWrites::Failing());
    engine::StoredFileWrites::RetryPending();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].Level, engine::LogLevel::Error);
    EXPECT_NE(log.Lines()[0].Text.find("kept and the write retried"), std::string::npos) << log.Lines()[0].Text;

    std::filesystem::remove(folder.Path() / "AppData");
    engine::StoredFileWrites::RetryPending();
    EXPECT_FALSE(engine::StoredFileWrites::Failing());
    EXPECT_EQ(StoredJson(), R"({"values":["FurubitaZyuuen","KiriyaZyou"]})");
    EXPECT_TRUE(log.Lines().back().Text.find("saved") != std::string::npos);
}

}  // namespace
}  // namespace oboro
