#include "novel/ChapterProduction.h"

#include <gtest/gtest.h>

#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/conversation_methods/ConversationMethodsInvoker.h"
#include "novel/conversation_methods/EffectReceivers.h"

namespace oboro {
namespace {

class TitleCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterChapterDialogScene(world);
        world.RegisterScene("Novel", [this](engine::Scene& scene) {
            engine::GameObject& methods = scene.CreateObject("Methods");
            invoker = &methods.AddComponent<ConversationMethodsInvoker>();
            methods.AddComponent<ChapterProduction>();
        });
        // The builder above sets invoker, so the load has to run before a test body uses it; the
        // step below gives it the frame.
        world.LoadSceneAsync("Novel", engine::LoadMode::Single);
        driver.Step();
    }
    ChapterDialogSceneManager* Card() { return world.FindObjectOfType<ChapterDialogSceneManager>(); }
    bool CardLoaded() { return world.GetSceneByName("ChapterDialog") != nullptr; }
    // Needs a loaded card: Card() is null until then, and nothing is checked here.
    void Tap() { Card()->background->NotifyClick(); }

    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
    ConversationMethodsInvoker* invoker = nullptr;
};

TEST_F(TitleCardTest, TheScriptWaitsForTheTapAfterTheFadeInAndTheCardIsGoneAfterItsFadeOut)
{
    engine::Task<> line = invoker->Execute("ChapterStart", {"序章", "霧の駅"});
    driver.RunUntil([&] { return Card() != nullptr; });
    EXPECT_EQ(Card()->text->Text(), "序章\n\n霧の駅");
    // Half of the 0.8 s fade, so alpha should be near 0.5; the bounds leave room for frame steps.
    driver.Advance(0.4);
    EXPECT_GT(Card()->canvasGroup->Alpha(), 0.3f);
    EXPECT_LT(Card()->canvasGroup->Alpha(), 0.7f);
    Tap();  // during the fade-in: does not count
    // 0.4 + 0.5 = 0.9 s, just past the end of the fade-in.
    driver.Advance(0.5);
    EXPECT_FLOAT_EQ(Card()->canvasGroup->Alpha(), 1);
    driver.Advance(2);
    EXPECT_FALSE(line.IsCompleted());

    Tap();
    int frames = driver.RunUntil([&] { return line.IsCompleted(); });
    EXPECT_NEAR(frames, 48, 3);  // 0.8 s of fade-out, then the unload
    line.Result();
    EXPECT_FALSE(CardLoaded());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "ChapterProductin.ChapterStartEnd"));
}

TEST_F(TitleCardTest, TextsArePassedThroughAndAnEmptyUpperTextStartsWithTheEmptyLine)
{
    EXPECT_EQ(ChapterCardText("", "霧の駅"), "\n\n霧の駅");
    EXPECT_EQ(ChapterCardText("第一章", ""), "第一章\n\n");
    // A card needs both texts: the script error is logged and nothing loads.
    engine::Task<> line = invoker->Execute("ChapterStart", {"第一章"}, {"NovelData/Chapter1", 3});
    EXPECT_TRUE(line.IsCompleted());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Script error: NovelData/Chapter1 line 3, ChapterStart: ChapterStart argument 1 is missing"));
    driver.Step(3);
    EXPECT_FALSE(CardLoaded());

    // An empty text is a text: the card shows it as given.
    for (const auto& [upper, lower] : {std::pair{"", "霧の駅"}, std::pair{"第一章", ""}}) {
        engine::Task<> card = invoker->Execute("ChapterStart", {upper, lower}, {"NovelData/Chapter1", 4});
        driver.RunUntil([&] { return Card() != nullptr; });
        EXPECT_EQ(Card()->text->Text(), ChapterCardText(upper, lower));
        driver.Advance(1);
        Tap();
        driver.RunUntil([&] { return card.IsCompleted(); });
        card.Result();
        EXPECT_FALSE(CardLoaded());
    }
    EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "line 4"));
}

TEST_F(TitleCardTest, AnAbandonedCardIsUnloadedAndASecondCardIsNeverOpenedOverTheFirst)
{
    engine::Task<> line = invoker->Execute("ChapterStart", {"第二章", "朧灯祭"});
    driver.RunUntil([&] { return Card() != nullptr; });
    engine::Task<> second = invoker->Execute("ChapterStart", {"第二章", "朧灯祭"});
    EXPECT_TRUE(second.IsCompleted());
    driver.Step(2);
    std::vector<ChapterDialogSceneManager*> cards;
    // FindObjectOfType hands back a single card and would hide a second one, so every loaded scene
    // is walked and counted.
    for (engine::Scene* scene : world.LoadedScenes()) {
        for (const auto& root : scene->RootObjects()) root->GetComponentsInChildren(cards);
    }
    EXPECT_EQ(cards.size(), 1u);

    line.Cancel();  // the line handler of a run that was left
    EXPECT_TRUE(line.IsCanceled());
    driver.RunUntil([&] { return !CardLoaded(); }, 1);
    EXPECT_FALSE(CardLoaded());
    // This message is the last step of ChapterStart, so its absence shows that the cancelled run
    // did not carry on.
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "ChapterProductin.ChapterStartEnd"));

    // The next card opens again.
    engine::Task<> third = invoker->Execute("ChapterStart", {"第三章", "霧谷の屋敷"});
    driver.RunUntil([&] { return Card() != nullptr; });
    EXPECT_EQ(Card()->text->Text(), "第三章\n\n霧谷の屋敷");
}

}  // namespace
}  // namespace oboro
