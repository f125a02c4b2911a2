#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioManager.h"
#include "engine/audio/AudioTestFiles.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/conversation_methods/ConversationMethodsInvoker.h"
#include "novel/conversation_methods/EffectReceivers.h"
#include "utils/EncryptedPreferences.h"
#include "utils/ItemManager.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

using engine::Task;

// Records what reaches it; answers "Wait" with a task that ends on Finish.
class Recorder : public engine::Component, public IReceiveMessage {
public:
    // Must be set before the first message, since OnReceive uses it unchecked; AddRecorder does
    // this.
    std::vector<std::string>* Journal = nullptr;
    std::string Tag;
    // Each recorder has its own, so a test can end one wait and leave the other pending.
    engine::Subject<> Finish;
    int Inits = 0;
    void Init() override { ++Inits; }
    Task<> OnReceive(std::string_view name, const std::vector<std::string>&) override
    {
        Journal->push_back(Tag + ":" + std::string(name));
        if (name == "Wait") {
            return Waiting();
        }
        if (name == "Fail") {
            return Failing();
        }
        return CompletedTask();
    }

private:
    Task<> Waiting() { co_await engine::NextValue(Finish); }
    Task<> Failing()
    {
        // Waits a frame first, so the failure arrives through the task after OnReceive has
        // returned, not as a throw from the call.
        co_await engine::Yield();
        throw std::runtime_error("the effect broke");
    }
};

class MethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is set globally as a pointer to a fixture member, which is why TearDown has to
        // clear it before the fixture goes.
        EncryptedPreferences::UseStore(&store);
        JsonClient::UseDataFolder(folder.Path() / "data");
        std::filesystem::create_directories(folder.Path() / "resources" / "Items");
        // The one item template that exists here; it is shown as "Items/Katana", and
        // "Items/Missing" has no file.
        std::ofstream(folder.Path() / "resources" / "Items" / "Katana.json") << R"({"name": "Katana", "size": [200, 400]})";
        world.RegisterScene("Novel", [this](engine::Scene& scene) {
            stage = &scene.CreateObject("Stage");
            // The positions given here are the resting places that later tests measure from: {0,
            // 30} for the stage and a height of -200 for the portrait.
            engine::RectTransform::Require(*stage).SetAnchoredPosition({0, 30});
            portrait = &stage->CreateChild("Portrait").AddComponent<engine::Image>();
            engine::RectTransform::Require(portrait->Object()).SetAnchoredPosition({10, -200});
            items = &stage->CreateChild("Items");
            invoker = &scene.CreateObject("Methods").AddComponent<ConversationMethodsInvoker>();
        });
        world.LoadSceneAsync("Novel", engine::LoadMode::Single);
        // The scene's builder fills in the fixture's pointers, so the load must be through before
        // a test uses them.
        driver.Step();
    }
    void TearDown() override { EncryptedPreferences::UseStore(nullptr); }

    Recorder& AddRecorder(engine::GameObject& object, std::string tag)
    {
        auto& recorder = object.AddComponent<Recorder>();
        recorder.Journal = &journal;
        recorder.Tag = std::move(tag);
        return recorder;
    }
    // Runs one method to its end (the receivers here never make it wait).
    void Run(std::string name, std::vector<std::string> args = {""})
    {
        // The chapter and line given here are the ones the log checks look for.
        Task<> task = invoker->Execute(std::move(name), std::move(args), {"NovelData/Chapter2", 42});
        // On failure this leaves only Run, not the test that called it.
        ASSERT_TRUE(task.IsCompleted());
        // Rethrows a failure of the task, so a broken effect cannot pass unnoticed.
        task.Result();
    }
    float PortraitY() { return engine::RectTransform::Require(portrait->Object()).AnchoredPosition().Y; }

    // The order of the members matters: the store is built from the folder, and the driver and
    // world from the loop. Members are destroyed in reverse, so the world goes while the loop
    // still exists.
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    engine::LogCapture log;
    std::vector<std::string> journal;
    engine::GameObject* stage = nullptr;
    engine::Image* portrait = nullptr;
    engine::GameObject* items = nullptr;
    ConversationMethodsInvoker* invoker = nullptr;
};

TEST_F(MethodsTest, InvokerCallsTheEnabledReceiversOfItsOwnObjectInOrderAndWaitsForTheLongest)
{
    Recorder& first = AddRecorder(invoker->Object(), "first");
    Recorder& second = AddRecorder(invoker->Object(), "second");
    // This one and the next would show up in the journal if the invoker looked beyond its own
    // object.
    AddRecorder(invoker->Object().CreateChild("Child"), "child");
    AddRecorder(*stage, "elsewhere");

    Task<> waiting = invoker->Execute("Wait", {});
    // Both were called although neither wait has ended, so the second does not queue behind the
    // first.
    EXPECT_EQ(journal, (std::vector<std::string>{"first:Wait", "second:Wait"}));
    first.Finish.OnNext();
    EXPECT_FALSE(waiting.IsCompleted());
    second.Finish.OnNext();
    EXPECT_TRUE(waiting.IsCompleted());

    journal.clear();
    // Disabled before both Init and a message, so one step covers both paths: its Inits stays 0
    // and the journal holds only the first.
    second.SetEnabled(false);
    invoker->Init();
    Run("Nobody");
    EXPECT_EQ(journal, (std::vector<std::string>{"first:Nobody"}));
    EXPECT_EQ(first.Inits, 1);
    EXPECT_EQ(second.Inits, 0);
    second.SetEnabled(true);
    Run("Again");
    EXPECT_EQ(journal.back(), "second:Again");

    journal.clear();
    invoker->Object().SetActive(false);
    // With no receivers there is no task to wait for, so Execute must still complete at once.
    Run("Inactive");
    invoker->Init();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(first.Inits, 1);
}

TEST_F(MethodsTest, AReceiverThatThrowsIsLoggedWithTheLineAndAFailingEffectFailsExecute)
{
    // Added before the recorder, so it is called first, and the journal entry below proves that
    // its exception did not stop the walk.
    invoker->Object().AddComponent<FlagSaver>();
    AddRecorder(invoker->Object(), "after");
    Run("SetFlagTrue", {});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Script error: NovelData/Chapter2 line 42, SetFlagTrue: SetFlagTrue argument 0 is missing"));
    EXPECT_EQ(journal, (std::vector<std::string>{"after:SetFlagTrue"}));

    Task<> failing = invoker->Execute("Fail", {});
    // Lets the effect get past its one-frame wait and throw.
    driver.Step();
    ASSERT_TRUE(failing.IsFaulted());
    EXPECT_THROW(failing.Result(), std::runtime_error);
}

// One receiver failing fails Execute at once, but the others' work runs on
// to its end: a receiver's effect is not cut short by another's error.
TEST_F(MethodsTest, AFailingReceiverFailsExecuteAtOnceAndTheOthersRunOn)
{
    class Slow : public engine::Component, public IReceiveMessage {
    public:
        bool Finished = false;
        bool Canceled = false;
        void Init() override {}
        Task<> OnReceive(std::string_view name, const std::vector<std::string>&) override
        {
            return name == "Fail" ? Effect() : CompletedTask();
        }

    private:
        Task<> Effect()
        {
            try {
                co_await engine::Delay(1);
            } catch (const engine::OperationCanceled&) {
                Canceled = true;
                throw;
            }
            Finished = true;
        }
    };
    Slow& slow = invoker->Object().AddComponent<Slow>();
    AddRecorder(invoker->Object(), "failing");
    Task<> line = invoker->Execute("Fail", {});
    driver.Step(2);
    ASSERT_TRUE(line.IsFaulted()) << "the failure is the line's at once, not after the slow receiver";
    EXPECT_THROW(line.Result(), std::runtime_error);
    EXPECT_FALSE(slow.Canceled);
    driver.Advance(1.1);
    EXPECT_TRUE(slow.Finished) << "the other receiver's effect was not cancelled";
    EXPECT_FALSE(slow.Canceled);
}

TEST_F(MethodsTest, FlagsAndTheInventoryChangeAtOnceWithoutPictures)
{
    invoker->Object().AddComponent<FlagSaver>();
    invoker->Object().AddComponent<ItemDisplay>().itemDisplayParent = items;
    Run("SetFlagTrue", {"GoWithChikage"});
    // The default of -1 tells a flag that was never written from one stored as 0.
    EXPECT_EQ(EncryptedPreferences::GetInt("GoWithChikage", -1), 1);
    Run("SetFlagFalse", {"GoWithChikage"});
    EXPECT_EQ(EncryptedPreferences::GetInt("GoWithChikage", -1), 0);

    Run("ItemGet", {"Katana"});
    // Getting the item twice does not count up: the single ItemDelete below is enough to lose it.
    Run("ItemGet", {"Katana"});
    EXPECT_TRUE(ItemManager::HasItem("Katana"));
    Run("ItemDelete", {"Katana"});
    EXPECT_FALSE(ItemManager::HasItem("Katana"));
    EXPECT_TRUE(items->Children().empty());
}

TEST_F(MethodsTest, ItemPicturesComeAndGoOneRemovalAtATimeEvenWithinOneFrame)
{
    engine::ResourceRoot resources(folder.Path() / "resources");
    engine::TemplateLibrary templates(resources, nullptr);
    auto& display = invoker->Object().AddComponent<ItemDisplay>();
    display.itemDisplayParent = items;
    display.templates = &templates;
    // A destroyed picture stays among the children until a frame has passed, so only the ones not
    // yet destroyed are counted.
    auto shown = [&] {
        int count = 0;
        for (const auto& child : items->Children()) count += child->IsDestroyed() ? 0 : 1;
        return count;
    };

    Run("ItemDisplay", {"Items/Katana"});
    engine::GameObject* firstPicture = items->Children()[0].get();
    Run("ItemDisplay", {"Items/Katana"});
    engine::GameObject* secondPicture = items->Children()[1].get();
    Run("ItemUnDisplay");
    driver.Step();
    ASSERT_EQ(items->Children().size(), 1u);
    // Comparing addresses shows that the older picture went and the newer one stayed.
    EXPECT_EQ(items->Children()[0].get(), secondPicture);
    (void)firstPicture;

    Run("ItemDisplay", {"Items/Katana"});
    // Two pictures are up here, the survivor and the new one. The first removal leaves its picture
    // in the child list for now, so the second must pass over it to bring the count to 0.
    Run("ItemUnDisplay");
    Run("ItemUnDisplay");  // same frame: the other picture, not the same one twice
    EXPECT_EQ(shown(), 0);
    driver.Step();
    EXPECT_TRUE(items->Children().empty());

    Run("ItemUnDisplay");  // nothing shown: logged, nothing changes
    Run("ItemDisplay", {"Items/Missing"});
    EXPECT_EQ(shown(), 0);
    int warnings = 0;
    for (const auto& line : log.Lines()) {
        warnings += line.Text.starts_with("Script error: NovelData/Chapter2 line 42, Item") ? 1 : 0;
    }
    // One warning for the removal with nothing shown and one for the missing template; the
    // searched prefix ends in "Item", so it matches both method names.
    EXPECT_EQ(warnings, 2);

    Run("ItemDisplay", {"Items/Katana"});
    Run("ItemDisplay", {"Items/Katana"});
    invoker->Init();  // takes the first one only
    // Two pictures were up, and Init took one.
    EXPECT_EQ(shown(), 1);
}

TEST_F(MethodsTest, PortraitHopsAndFadesRunAlongsideTheScript)
{
    invoker->Object().AddComponent<CharacterMover>().image = portrait;
    invoker->Object().AddComponent<CharacterFader>().image = portrait;
    Run("CharacterMoveUp", {"1"});
    driver.Advance(0.5);
    // Half way through a one-second hop the portrait is at its peak, 50 above its rest at -200,
    // and at the full second it is back. The tolerance leaves room for whole-frame steps.
    EXPECT_NEAR(PortraitY(), -150, 0.5);
    driver.Advance(0.5);
    EXPECT_NEAR(PortraitY(), -200, 0.5);
    Run("CharacterMoveDown", {"0.4"});
    driver.Advance(0.2);
    // The same the other way: 0.2 of 0.4 seconds is the lowest point, -250, and the next 0.3
    // seconds run past the end.
    EXPECT_NEAR(PortraitY(), -250, 0.5);
    driver.Advance(0.3);
    EXPECT_NEAR(PortraitY(), -200, 0.5);

    // A grey tint, so the jump to white at the start of the fade can be seen.
    portrait->SetColor({0.5f, 0.5f, 0.5f, 1});
    Run("CharacterFadeOut", {"2"});
    EXPECT_EQ(portrait->GetColor(), (engine::Color{1, 1, 1, 1}));  // the tint goes at once
    driver.Advance(2.1);
    EXPECT_FLOAT_EQ(portrait->GetColor().A, 0);
    Run("CharacterFadeIn", {"2"});
    driver.Advance(1);
    // One second into a two-second fade; the wide bounds ask only that it is under way, not for an
    // exact curve.
    EXPECT_GT(portrait->GetColor().A, 0.3f);
    EXPECT_LT(portrait->GetColor().A, 1);

    // A bad duration starts nothing; an unload in the middle of a fade writes nothing more.
    Run("CharacterFadeIn", {"soon"});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "Script error: NovelData/Chapter2 line 42, CharacterFadeIn: CharacterFadeIn argument 0 "
                             "is not a number: \"soon\""));
    Run("CharacterMoveUp", {"3"});
    world.LoadSceneAsync("Empty", engine::LoadMode::Single);
    world.RegisterScene("Empty", [](engine::Scene&) {});
    // Four seconds outlast the three-second hop, so any step it still took would fall after the
    // unload.
    driver.Advance(4);
}

TEST_F(MethodsTest, ShakeJittersForIntensityOverDecayFramesAndRestsAtTheOrigin)
{
    auto& shaker = invoker->Object().AddComponent<Shaker>();
    shaker.shakeObject = stage;
    // Set before the step so that 5 becomes part of the origin, then cleared, so the final check
    // can tell a restored rotation from one that was never touched.
    stage->GetTransform().LocalRotation = {0, 0, 5};
    driver.Step();  // the shaker takes its origin when it starts
    stage->GetTransform().LocalRotation = {0, 0, 0};
    auto& transform = engine::RectTransform::Require(*stage);
    Run("Shake", {});
    // Counts the frames in which the stage is away from its rest at {0, 30}.
    int moved = 0;
    for (int frame = 0; frame < 30; ++frame) {
        engine::Vector2 at = transform.AnchoredPosition();
        float dx = at.X, dy = at.Y - 30;
        // Compares squares to keep within a radius of 20 around the rest position, with a little
        // room for rounding.
        EXPECT_LE(dx * dx + dy * dy, 20.0f * 20.0f + 0.01f);
        moved += (at == engine::Vector2{0, 30}) ? 0 : 1;
        driver.Step();
    }
    // The loop runs 30 frames, more than the 20 that may move, so the shake has to end inside it.
    EXPECT_GE(moved, 18);
    EXPECT_LE(moved, 20);
    EXPECT_EQ(transform.AnchoredPosition(), (engine::Vector2{0, 30}));
    EXPECT_FLOAT_EQ(stage->GetTransform().LocalRotation.Z, 5);

    shaker.shakeIntensity = 0;
    // Moved off the origin first; with no intensity the shake must put the stage back within the
    // call, as no frame runs before the check.
    transform.SetAnchoredPosition({7, 7});
    Run("Shake", {});
    EXPECT_EQ(transform.AnchoredPosition(), (engine::Vector2{0, 30}));
}

TEST_F(MethodsTest, MusicFadesLeaveTheEffectsAlone)
{
    engine::testing::AudioFolder sounds;
    sounds.Write("BGM/Omoide.wav", engine::testing::WaveToneSeconds(1));
    // Five seconds long, so the bell is still sounding after both updates, 3 seconds in all, and
    // stays in the list of playing sounds.
    sounds.Write("SE/Bell.wav", engine::testing::WaveToneSeconds(5));
    engine::AudioManager audio(sounds.Resolver(), engine::AudioOutput::Silent);
    invoker->Object().AddComponent<FadeBGM>().audio = &audio;
    audio.PlayMusic("BGM/Omoide");
    audio.PlayEffect("SE/Bell");
    Run("FadeOutBGM", {"1"});
    // Fades move only with the time given here; 1.5 seconds takes the one-second fade past its
    // end.
    audio.Update(1.5);
    auto playing = audio.Playing();
    ASSERT_EQ(playing.size(), 2u);
    // The music comes first in the list and is silent, while the bell keeps its full level.
    EXPECT_DOUBLE_EQ(playing[0].Fade, 0);
    EXPECT_DOUBLE_EQ(playing[1].Fade, 1);
    Run("FadeInBGM", {"1"});
    audio.Update(1.5);
    EXPECT_DOUBLE_EQ(audio.Music()->Fade, 1);
}

}  // namespace
}  // namespace oboro
