/*
 * Exercises the inventory through real record files in a temporary folder. The fixture works out
 * the record's file name and unscrambles its content itself, so the tests can check what is on
 * disk as well as what HasItem answers.
 */
#include "utils/ItemManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BuildSettings.h"
#include "engine/storage/Files.h"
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

TEST_F(ItemManagerTest, AnEmptyRecordIsEmptyAndABrokenOneIsSetAsideAndLosesNothing)
{
    // No save has run yet to create the folder, so the test makes it before writing the file
    // directly.
    std::filesystem::create_directories(RecordFile().parent_path());
    engine::WriteFileAtomically(RecordFile(), "");
    EXPECT_FALSE(ItemManager::HasItem("Katana"));
    ItemManager::SetItem("Katana");
    EXPECT_TRUE(ItemManager::HasItem("Katana"));

    // This text unscrambles and is valid JSON, but "values" is a string where a list belongs, so
    // the fault shows only when the fields are read.
    std::string broken = Encrypter(BuildSettings::SaveFileWord).Encipher(R"({"values":"Katana"})");
    engine::WriteFileAtomically(RecordFile(), broken);
    // The broken record is set aside, not overwritten, and its previous
    // generation (the empty record) is read instead.
    ItemManager::SetItem("FurubitaZyuuen");
    EXPECT_TRUE(ItemManager::HasItem("FurubitaZyuuen"));
    std::filesystem::path aside = RecordFile();
    aside += ".corrupt-1";
    EXPECT_EQ(engine::ReadWholeFile(aside), broken);
}

}  // namespace
}  // namespace oboro
