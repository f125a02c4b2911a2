#include "utils/GameSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/EncryptedPreferences.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { EncryptedPreferences::UseStore(&store); }
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::LogCapture log;
    GameSettings settings;
};

TEST_F(GameSettingsTest, AFreshStoreGivesTheStoryTimings)
{
    const GameSettingsValues& values = settings.Current();
    EXPECT_DOUBLE_EQ(values.SecondsPerCharacter, 0.025);
    EXPECT_DOUBLE_EQ(values.AutoDelaySeconds, 2.0);
    EXPECT_DOUBLE_EQ(values.MusicVolume, 1.0);
    EXPECT_DOUBLE_EQ(values.EffectVolume, 1.0);
    EXPECT_FALSE(values.FullScreen);
    EXPECT_FALSE(values.ReduceMotion);
    EXPECT_FALSE(EncryptedPreferences::HasKey(SaveCatalogue::SettingsKey)) << "reading stores nothing";
}

TEST_F(GameSettingsTest, SetStoresScrambledNotifiesAndSurvivesARestart)
{
    std::vector<GameSettingsValues> seen;
    engine::Disposable subscription =
        settings.OnChangedAsObservable().Subscribe([&](const GameSettingsValues& v) { seen.push_back(v); });
    GameSettingsValues changed;
    changed.SecondsPerCharacter = 0.05;
    changed.AutoDelaySeconds = 3.5;
    changed.MusicVolume = 0.3;
    changed.EffectVolume = 0.6;
    changed.FullScreen = true;
    changed.ReduceMotion = true;
    settings.Set(changed);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], changed);
    EXPECT_EQ(settings.Current(), changed);

    store.Save();
    // The key and the value on disk are scrambled: neither reads as text.
    std::ifstream file(store.FilePath());
    std::string onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk.find("Settings"), std::string::npos);
    EXPECT_EQ(onDisk.find("musicVolume"), std::string::npos);
    EXPECT_FALSE(onDisk.empty());
    engine::PreferenceStore reopened{folder.Path()};
    EncryptedPreferences::UseStore(&reopened);
    settings.Reload();
    EXPECT_EQ(settings.Current(), changed);
    EncryptedPreferences::UseStore(&store);
}

TEST_F(GameSettingsTest, BadStoredValuesFallBackWithoutLosingTheStoredText)
{
    struct Case {
        const char* Stored;
        const char* Logged;  // nullptr: read without an error
        GameSettingsValues Expected;
    };
    GameSettingsValues clamped;
    clamped.SecondsPerCharacter = GameSettings::MaxSecondsPerCharacter;
    clamped.AutoDelaySeconds = GameSettings::MinAutoDelaySeconds;
    clamped.MusicVolume = 0;
    clamped.EffectVolume = 1;
    GameSettingsValues partial;
    partial.ReduceMotion = true;
    const Case cases[] = {
        {"not json", "unreadable", {}},
        {"[1,2]", "not a JSON object", {}},
        {R"({"musicVolume":"loud"})", "\"musicVolume\" is not a number", {}},
        {R"({"fullScreen":1})", "\"fullScreen\" is not true or false", {}},
        {R"({"secondsPerCharacter":9,"autoDelaySeconds":-1,"musicVolume":-0.5,"effectVolume":7})", nullptr, clamped},
        {R"({"reduceMotion":true,"somethingNew":3})", nullptr, partial},
    };
    for (const Case& c : cases) {
        log.Clear();
        EncryptedPreferences::SetString(SaveCatalogue::SettingsKey, c.Stored);
        settings.Reload();
        EXPECT_EQ(settings.Current(), c.Expected) << c.Stored;
        bool logged = false;
        for (const auto& line : log.Lines()) {
            logged |= line.Level == engine::LogLevel::Error && line.Text.find("\"Settings\"") != std::string::npos &&
                      c.Logged != nullptr && line.Text.find(c.Logged) != std::string::npos;
        }
        EXPECT_EQ(logged, c.Logged != nullptr) << c.Stored;
        if (c.Logged == nullptr) {
            EXPECT_EQ(EncryptedPreferences::GetString(SaveCatalogue::SettingsKey, ""), c.Stored);
            continue;
        }
        // Set aside once: the next start reads the defaults without a word
        // (it was logged at every start), and no save writes it back.
        EXPECT_FALSE(EncryptedPreferences::HasKey(SaveCatalogue::SettingsKey)) << c.Stored;
        log.Clear();
        settings.Reload();
        EXPECT_EQ(settings.Current(), GameSettingsValues{});
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().Text;
    }
}

}  // namespace
}  // namespace oboro
