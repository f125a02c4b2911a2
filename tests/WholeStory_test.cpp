// The shipped story played through the real novel screen, headless, with the
// real pictures, backgrounds and sounds: tapped through line by line, every
// title card tapped away, the first open button of every choice pressed, the end roll
// answered "no". Every method the story uses must work: no script error.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "engine/audio/AudioManager.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/InputSystem.h"
#include "game_initializer/GameInitializer.h"
#include "novel/ChapterDialogSceneManager.h"
#include "novel/NovelSceneManager.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

// Builds the stores, an offscreen render target, silent audio, the frame loop and a world in one
// process, then steps the story frame by frame. After each step the test looks up which screens
// exist and, at fixed frame intervals, presses what a player would press; Pressable tells which
// choice entries are shown and open. Chapters are gathered on the way, and the run ends when the
// first novel screen's lifetime is cancelled. The verdict comes from the chapters seen, the end
// roll and the captured log.
bool Pressable(engine::RectTransform* entry)
{
    if (entry == nullptr || !entry->Object().ActiveInHierarchy()) return false;
    auto* button = entry->GetComponent<engine::Button>();
    return button != nullptr && button->Interactable();
}

TEST(WholeStory, EveryChapterOfOnePlaythroughPlaysOnScreenWithoutAScriptError)
{
    engine::TemporaryFolder folder;
    engine::PreferenceStore store{folder.Path()};
    // The facade is given the address of a local store, so the last line of the test has to detach
    // it before the store goes away.
    EncryptedPreferences::UseStore(&store);
    JsonClient::UseDataFolder(folder.Path() / "data");
    engine::ResourceRoot resources{OBORO_RESOURCE_DIR};
    auto target = engine::CreateRenderTarget({engine::RenderBackend::Offscreen, {540, 960}});
    engine::SpriteCache sprites{resources, target->Renderer()};
    engine::TemplateLibrary templates{resources, &sprites};
    engine::AudioManager audio{[&](std::string_view key) { return resources.Resolve(key, engine::ResourceKind::Audio); },
                               engine::AudioOutput::Silent};
    engine::FrameLoop loop;
    engine::InputSystem input{loop, nullptr};
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};
    // In place before any scene is registered or loaded, so errors during start-up are caught as
    // well.
    engine::LogCapture log;

    RegisterStartupScenes(world, InitializerSetting::Create(GameInitializerType::NovelMock, {}, {"NovelData/Chapter0", 0}));
    // The services carry plain pointers to the locals above. Those are declared before the world
    // and so outlive it, as locals are destroyed in reverse order.
    NovelSceneServices services;
    services.Views.Audio = &audio;
    services.Views.Sprites = &sprites;
    services.Views.Input = &input;
    services.Resources = &resources;
    services.Templates = &templates;
    services.Credits.Title = "朧灯綺譚";
    RegisterNovelScenes(world, std::move(services));
    world.LoadSceneAsync("GameInitializer", engine::LoadMode::Single);

    std::set<std::string> chapters;
    bool ended = false;
    bool reviewed = false;
    // The first screen's lifetime: it ends when the story goes back to the start.
    std::optional<engine::CancellationToken> firstScreen;
    // At most 216000 frames. A story that gets stuck leaves the loop with `ended` still false and
    // fails below instead of running for ever.
    for (int frame = 0; frame < 60 * 60 * 60 && !ended; ++frame) {
        driver.Step();
        auto* screen = world.FindObjectOfType<NovelSceneManager>();
        // Loading is asynchronous, so there are frames without a novel screen. It is looked up
        // anew each time because scenes come and go.
        if (screen == nullptr) continue;
        // Only the first screen's token is kept; a later screen must not replace it, or its
        // cancellation would go unnoticed.
        if (!firstScreen) firstScreen = screen->GetLifetime().Token();
        if (firstScreen->IsCancellationRequested()) ended = true;  // back to the start: the story is over
        chapters.insert(screen->CurrentChapter());
        auto* display = world.FindObjectOfType<NovelDisplayView>();
        if (auto* card = world.FindObjectOfType<ChapterDialogSceneManager>(); card && frame % 30 == 0) {
            card->background->NotifyClick();
        }
        // The second button is pressed without a check of its own when the first is closed, so one
        // of the two has to be open.
        if (auto* select = world.FindObjectOfType<SelectView>(); select && select->IsSelecting() && frame % 10 == 0) {
            (Pressable(select->select1) ? select->select1 : select->select2)->GetComponent<engine::Button>()->NotifyClick();
        }
        // Stops after one click, so a single call cannot choose twice. With no entry open it does
        // nothing, and a later tenth frame tries again.
        auto pressFirst = [&](std::vector<engine::RectTransform*>& entries) {
            for (auto* entry : entries) {
                if (Pressable(entry)) {
                    entry->GetComponent<engine::Button>()->NotifyClick();
                    return;
                }
            }
        };
        if (frame % 10 == 0) {
            if (auto* v = world.FindObjectOfType<Select3View>(); v && v->IsSelecting()) pressFirst(v->select);
            if (auto* v = world.FindObjectOfType<Select4View>(); v && v->IsSelecting()) pressFirst(v->select);
            if (auto* v = world.FindObjectOfType<Select5View>(); v && v->IsSelecting()) pressFirst(v->select);
            if (auto* review = world.FindObjectOfType<EndingReviewView>()) {
                // Once seen, it stays true, though the canvas may be hidden again later.
                reviewed = reviewed || review->canvasEndingReview->ActiveInHierarchy();
                // Only the buttons showing at the moment are pressed, so the questions can come up
                // one after another over several frames.
                for (engine::Button* no : {review->introNo, review->reviewNo, review->shareNo, review->mailNo}) {
                    if (no != nullptr && no->Object().ActiveInHierarchy()) no->NotifyClick();
                }
            }
            if (display != nullptr) display->touchArea->NotifyPointerClick();
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reviewed);  // the end roll came before the way back
    EXPECT_EQ(chapters.size(), 13u);  // every chapter but the other branch of chapter 4
    EXPECT_TRUE(chapters.contains("NovelData/Chapter10"));
    for (const auto& line : log.Lines()) {
        // Searched for at every log level, so a script error logged as less than an error fails
        // the test too.
        EXPECT_EQ(line.Text.find("Script error"), std::string::npos) << line.Text;
        EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
    }
    EncryptedPreferences::UseStore(nullptr);
}

}  // namespace
}  // namespace oboro
