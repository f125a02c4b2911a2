// The backlog dialog as the novel screen opens it: a real scene loaded into
// the world, closed by a tap, a key or the wheel.

#include <gtest/gtest.h>

#include "backlog_dialog/BacklogSceneManager.h"
#include "engine/audio/AudioManager.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiTesting.h"

namespace oboro {
namespace {

using namespace engine;

// The key-to-path function handed to the audio manager below puts its .ogg paths under this
// folder.
const std::filesystem::path Resources = OBORO_RESOURCE_DIR;

class BacklogDialogTest : public ::testing::Test {
protected:
    BacklogDialogTest() { RegisterBacklogDialogScene(harness.GetWorld(), {&audio, &harness.Input()}); }

    // Opens the dialog the way the presenter does; `done` is set when the
    // procedure has ended, however it ended.
    Task<> Open(CancellationSource source, float transition = 0.3f)
    {
        return Async([this, source, transition]() -> Task<> {
            auto scene = co_await BacklogSceneManager::LoadScene(harness.GetWorld());
            struct Done {
                bool& Flag;
                ~Done() { Flag = true; }
            } done{finished};
            BacklogArgument argument;
            argument.TransitionDuration = transition;
            co_await BacklogSceneManager::I(harness.GetWorld()).Procedure(argument, source);
        });
    }
    BacklogSceneManager& Dialog() { return static_cast<BacklogSceneManager&>(SceneManager<BacklogArgument>::I(harness.GetWorld())); }
    std::vector<std::string> RowTexts()
    {
        std::vector<std::string> texts;
        for (RichTextLabel* row : Dialog().Rows()) texts.push_back(row->Text());
        return texts;
    }
    int ClickNos() const
    {
        int count = 0;
        for (const SoundState& sound : audio.Playing()) count += sound.Key == "SE/ClickNo" ? 1 : 0;
        return count;
    }
    bool Loaded() { return harness.GetWorld().GetSceneByName(BacklogSceneManager::Name()) != nullptr; }

    // Declared before the harness, so it is destroyed after it: the world in the harness was given
    // a pointer to this manager. The key "SE/ClickNo" becomes SE/ClickNo.ogg under Resources.
    AudioManager audio{[](std::string_view key) { return Resources / (std::string(key) + ".ogg"); },
                       AudioOutput::Silent};
    engine::testing::UiHarness harness{{540, 960}};
    bool finished = false;
};

TEST_F(BacklogDialogTest, ShowsNameAndTextRowsOldestFirstAndClosesOnATapAfterItsFade)
{
    BacklogSceneManager::SetBacklog(harness.GetWorld(), {{"澪", "一行目"}, {"", "二行目"}, {"霧谷千景", "三行目"}});
    Task<> dialog = Open(CancellationSource());
    harness.Driver().Step(2);
    EXPECT_EQ(RowTexts(), (std::vector<std::string>{"【澪】", "一行目", "二行目", "【霧谷千景】", "三行目"}));
    harness.Driver().Advance(0.3);
    EXPECT_FLOAT_EQ(Dialog().canvasGroup->Alpha(), 1);
    // The list itself takes taps without closing.
    harness.Click({540, 700});
    harness.Driver().Step();
    EXPECT_FALSE(finished);
    harness.Click({540, 40});  // the backdrop above the panel
    harness.Driver().Step();
    EXPECT_EQ(ClickNos(), 1);
    harness.Driver().Advance(0.25);
    EXPECT_FALSE(finished);
    harness.Driver().Advance(0.1);
    EXPECT_TRUE(finished);
    harness.Driver().Step(2);
    EXPECT_FALSE(Loaded());
}

TEST_F(BacklogDialogTest, AnEmptyListOpensAndEscClosesIt)
{
    // No SetBacklog here: the test relies on the list being empty from the start. With a
    // transition of 0.2, the 0.3 and 0.25 seconds each outlast one fade.
    Task<> dialog = Open(CancellationSource(), 0.2f);
    harness.Driver().Advance(0.3);
    EXPECT_TRUE(Dialog().Rows().empty());
    harness.Input().KeyDown(SDLK_ESCAPE);
    harness.Driver().Advance(0.25);
    EXPECT_TRUE(finished);
}

TEST_F(BacklogDialogTest, OpensAtTheNewestLineAndTheWheelDownAtTheEndClosesIt)
{
    std::vector<Utils::BacklogItem> items;
    for (int i = 0; i < 20; ++i) {
        items.push_back({"澪", "畳の匂い。障子越しの月明かり。部屋の隅で、行灯がぽうっと灯っている。" + std::to_string(i)});
    }
    BacklogSceneManager::SetBacklog(harness.GetWorld(), items);
    Task<> dialog = Open(CancellationSource());
    harness.Driver().Advance(0.4);
    ScrollView& scroll = *Dialog().scrollView;
    ASSERT_GT(scroll.MaxScroll(), 0);
    EXPECT_FLOAT_EQ(scroll.ScrollPosition(), scroll.MaxScroll());
    harness.Input().PointerMove({540, 700});
    harness.Input().Wheel({0, 2});  // up: towards the oldest
    harness.Driver().Step();
    EXPECT_LT(scroll.ScrollPosition(), scroll.MaxScroll());
    harness.Input().KeyDown(SDLK_PAGEDOWN);  // a page down reaches the end; it does not close
    harness.Input().KeyUp(SDLK_PAGEDOWN);
    harness.Driver().Advance(0.4);
    EXPECT_FLOAT_EQ(scroll.ScrollPosition(), scroll.MaxScroll());
    EXPECT_FALSE(finished);
    harness.Input().Wheel({0, -1});
    harness.Driver().Advance(0.4);
    EXPECT_TRUE(finished);
}

TEST_F(BacklogDialogTest, CancellingTheOpenerEndsItWithoutTheCloseSound)
{
    BacklogSceneManager::SetBacklog(harness.GetWorld(), {{"", "一行目"}});
    CancellationSource source;
    Task<> dialog = Open(source);
    harness.Driver().Advance(0.4);
    source.Cancel();
    harness.Driver().Step();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(dialog.IsCanceled());
    EXPECT_EQ(ClickNos(), 0);
    harness.Driver().Step(2);
    EXPECT_FALSE(Loaded());
}

TEST_F(BacklogDialogTest, TheSelectButtonOpensOneDialogAtATime)
{
    GameObject& object = harness.AddBox("BacklogButton", {100, 100, 200, 200});
    object.AddComponent<Image>();
    object.AddComponent<Button>();
    auto& button = object.AddComponent<BacklogSelectButton>();
    harness.Driver().Step();
    harness.Click({200, 200});
    harness.Click({200, 200});
    harness.Driver().Step(3);
    EXPECT_TRUE(Loaded());
    // A call that opened a dialog would stay pending until that dialog closed. Being complete at
    // once shows that this one did nothing.
    Task<> again = button.OnClick();
    EXPECT_TRUE(again.IsCompleted());
    harness.Driver().Advance(0.3);
    harness.Click({540, 40});
    harness.Driver().Advance(0.3);
    // One tap must leave no dialog loaded, which also shows that the second click did not open
    // another behind the first.
    EXPECT_FALSE(Loaded());
}

}  // namespace
}  // namespace oboro
