#include "utils/Collection.h"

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

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override { JsonClient::UseDataFolder(folder.Path() / "data"); }
    void TearDown() override { engine::StoredFileReport::Clear(); }
    std::filesystem::path File() const { return JsonClient::FilePathOf(Collection::Key, true); }
    engine::TemporaryFolder folder;
    Encrypter saveWord{BuildSettings::SaveFileWord};
};

TEST_F(CollectionTest, RoundTripsScrambledAndKeepsThePreviousGeneration)
{
    EXPECT_EQ(Collection::Load(), Collection()) << "no record: nothing collected";
    Collection collection;
    EXPECT_TRUE(collection.AddEnding("霧隠れ"));
    EXPECT_TRUE(collection.AddPicture("Stills/EndingKirigakure"));
    EXPECT_TRUE(collection.AddPicture("Backgrounds/Station"));
    EXPECT_FALSE(collection.AddPicture("Backgrounds/Station")) << "once only";
    EXPECT_FALSE(collection.AddEnding(""));
    Collection::Save(collection);
    collection.AddEnding("朧灯綺譚");
    Collection::Save(collection);

    Collection loaded = Collection::Load();
    EXPECT_EQ(loaded, collection);
    EXPECT_EQ(loaded.Endings(), (std::vector<std::string>{"朧灯綺譚", "霧隠れ"}));
    EXPECT_TRUE(loaded.HasPicture("Backgrounds/Station"));
    EXPECT_FALSE(loaded.HasPicture("Backgrounds/River"));

    // Scrambled name and content, as every record of the game.
    EXPECT_EQ(File().filename().string(), saveWord.Encipher("Collection") + ".txt");
    std::string stored = engine::ReadWholeFile(File());
    EXPECT_EQ(stored.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(saveWord.Decrypt(stored),
              R"({"version":1,"endings":["朧灯綺譚","霧隠れ"],"pictures":["Backgrounds/Station","Stills/EndingKirigakure"]})");
    // The generation before the last save is kept beside it.
    std::filesystem::path previous = folder.Path() / "data" / JsonClient::PreviousFolder / File().filename();
    ASSERT_TRUE(std::filesystem::exists(previous));
    EXPECT_EQ(saveWord.Decrypt(engine::ReadWholeFile(previous)),
              R"({"version":1,"endings":["霧隠れ"],"pictures":["Backgrounds/Station","Stills/EndingKirigakure"]})");

    // A damaged record falls back to that generation.
    engine::LogCapture log;
    engine::WriteFileAtomically(File(), "12x");
    EXPECT_EQ(Collection::Load().Endings(), (std::vector<std::string>{"霧隠れ"}));
}

TEST_F(CollectionTest, BadAndNewerRecordsAreToldAndANewerOneIsNeverWrittenOver)
{
    engine::LogCapture log;
    struct Case {
        const char* Json;
        bool Reads;
        std::vector<std::string> Endings;
    };
    for (const Case& c : {Case{R"({"version":1,"endings":["霧隠れ","霧隠れ"]})", true, {"霧隠れ"}},
                          Case{R"({"version":0,"endings":[]})", false, {}},
                          Case{R"({"version":1,"endings":[""]})", false, {}},
                          Case{R"({"version":1,"endings":"霧隠れ"})", false, {}},
                          Case{R"({"version":3,"endings":["流し灯籠"],"stills":["x"]})", true, {"流し灯籠"}}}) {
        std::filesystem::remove_all(folder.Path() / "data");
        engine::WriteFileAtomically(JsonClient::GetFilePath(saveWord.Encipher("Collection")), saveWord.Encipher(c.Json));
        Collection loaded = Collection::Load();
        EXPECT_EQ(loaded.Endings(), c.Endings) << c.Json;
        if (!c.Reads) {
            EXPECT_EQ(loaded, Collection()) << c.Json;
        }
    }
    // The last, a newer version's: read for what this one knows, kept as written.
    Collection newer = Collection::Load();
    ASSERT_TRUE(newer.IsFromNewerVersion());
    newer.AddEnding("朧灯綺譚");
    Collection::Save(newer);
    EXPECT_EQ(saveWord.Decrypt(engine::ReadWholeFile(File())), R"({"version":3,"endings":["流し灯籠"],"stills":["x"]})");
}

}  // namespace
}  // namespace oboro
