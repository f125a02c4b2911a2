// The novel screen's views, driven as the presenter and the reader drive
// them: frame by frame on the deterministic driver, taps and keys through
// the input system, sounds read back from a silent audio manager.

#include <gtest/gtest.h>

#include "novel/conversation_methods/EffectReceivers.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <SDL_image.h>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/platform/MailComposer.h"
#include "engine/platform/ShareFacility.h"
#include "engine/platform/UrlOpener.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "engine/storage/ResourceRoot.h"
#include "engine/ui/UiTesting.h"
#include "backlog_dialog/BacklogSceneManager.h"
#include "novel/view/NovelViews.h"
#include "novel/view/ViewSupport.h"

namespace oboro {
namespace {

using namespace engine;

const std::filesystem::path Resources = OBORO_RESOURCE_DIR;

// Credits parsed from an inline text, so the fixture does not depend on the shipped
// Data/Credits.json; the end roll test reads only the timing and the alpha, not the words.
CreditsContent TestCredits()
{
    return CreditsContent::Parse(R"({"title": "朧灯綺譚", "sections": [{"heading": "物語", "lines": ["制作班"]}],
                                    "closing": "ありがとうございました。"})");
}

class NovelViewsTest : public ::testing::Test {
protected:
    NovelViewsTest()
    {
        root = &harness.UiScene().CreateObject("Novel");
        RectTransform::Require(*root).Stretch();
        NovelViewServices services;
        services.Audio = &audio;
        services.Sprites = &sprites;
        services.Input = &harness.Input();
        services.Urls = &urls;
        services.Mail = &mail;
        services.Share = &share;
        services.StreamingAssets = Resources / "StreamingAssets";
        views = BuildNovelViews(*root, services, TestCredits());
        Step();
    }

    void Step(int frames = 1) { harness.Driver().Step(frames); }
    void Advance(double seconds) { harness.Driver().Advance(seconds); }
    void Tap(Vector2 point) { harness.Click(point); }
    // Points are in the units of Rect(), on a canvas 1080 wide, not in pixels of the 540-wide
    // window: x 540 is the middle of the screen.
    void TapStory() { Tap({540, 800}); }
    void TapCentre(const RectTransform& transform) { Tap(transform.Rect().Center()); }
    // Press and release come with no frame between them. The views react to the event itself, so a
    // test may look at the result before stepping, as the one that hides the window does.
    void Key(SDL_Keycode key)
    {
        harness.Input().KeyDown(key);
        harness.Input().KeyUp(key);
    }
    // Counts the click sounds playing at this moment, not all those ever started, so read it soon
    // after the tap in question.
    int Clicks() const
    {
        int count = 0;
        for (const SoundState& sound : audio.Playing()) {
            count += sound.Key == "SE/Click14" ? 1 : 0;
        }
        return count;
    }
    NovelDisplayView& Display() { return *views.Display; }
    bool WaitingShown() { return Display().waiting->ActiveSelf(); }
    // Asks for the state including the parents, so a window hidden through an object above it
    // counts as hidden too. WaitingShown looks only at the mark's own flag.
    bool WindowShown() { return Display().novelDisplay->Object().ActiveInHierarchy(); }
    std::size_t ShownCharacters() { return Display().novelText->VisibleCharacters(); }

    AudioManager audio{[](std::string_view key) { return Resources / (std::string(key) + ".ogg"); },
                       AudioOutput::Silent};
    RecordingUrlOpener urls;
    RecordingMailComposer mail;
    RecordingShareFacility share;
    ResourceRoot resources{Resources};
    engine::testing::UiHarness harness{{540, 960}};
    // Decodes run when the test takes them, not on a thread of their own.
    std::unique_ptr<JobPool> pool = JobPool::Synchronous();
    SpriteCache sprites{resources, harness.Target().Renderer(), pool.get()};
    GameObject* root = nullptr;
    NovelViews views;
};

// [SECTION] Text

TEST_F(NovelViewsTest, NormalLineTypesAtItsSpeedATapShowsItWholeAndTheNextTapAdvancesWithTheClick)
{
    std::string forty;
    // Each of these characters takes three bytes in UTF-8, so the count checked below holds only
    // if typing goes by characters and not by bytes.
    for (int i = 0; i < 40; ++i) forty += "あ";
    Task<> line = Display().SetText(forty, false, false, 0.025f);
    Step();
    EXPECT_TRUE(WindowShown());
    // Forty characters at 0.025 s each take 1 s, so half a second shows about 20; the tolerance of
    // 2 absorbs the rounding to whole frames.
    Advance(0.5);
    EXPECT_NEAR(static_cast<double>(ShownCharacters()), 20, 2);
    TapStory();
    Step();
    // A line shown whole reports the AllCharacters marker, not its length of 40.
    EXPECT_EQ(ShownCharacters(), RichTextLabel::AllCharacters);
    EXPECT_TRUE(WaitingShown());
    // The first tap only ends the typing: the waiting mark is up, but the task completes, and the
    // click sounds, with the second tap.
    EXPECT_FALSE(line.IsCompleted());
    EXPECT_EQ(Clicks(), 0);
    TapStory();
    Step();
    EXPECT_TRUE(line.IsCompleted());
    EXPECT_EQ(Clicks(), 1);
    EXPECT_FALSE(WaitingShown());

    // Typed to its end by itself: one tap goes on.
    Task<> second = Display().SetText(forty, false, false, 0.025f);
    // Just past the 1 s of typing, so the mark is already up and the next tap is not spent on
    // completing the text.
    Advance(1.05);
    EXPECT_TRUE(WaitingShown());
    TapStory();
    Step();
    EXPECT_TRUE(second.IsCompleted());
}

TEST_F(NovelViewsTest, DisableHidesTheWindowAtOnceAndTheNextLineShowsItAgain)
{
    // The third argument is skip mode: the line completes by itself within a few frames, which
    // puts the window up without a tap.
    Task<> shown = Display().SetText("霧の中に灯がともる。", false, true, 0.001f);
    Step(3);
    ASSERT_TRUE(shown.IsCompleted());
    // This text is a command, not a line: the window goes and the task is complete before the call
    // returns, with no frame stepped. The next ordinary line likewise shows the window within its
    // own call.
    Task<> hidden = Display().SetText("Disable", false, false, 0.025f);
    EXPECT_TRUE(hidden.IsCompleted());
    EXPECT_FALSE(WindowShown());
    EXPECT_EQ(Clicks(), 0);
    Task<> again = Display().SetText("もう一度。", false, false, 0.025f);
    EXPECT_TRUE(WindowShown());
}

TEST_F(NovelViewsTest, SkipAndAutoGoOnWithoutATapOrTheClick)
{
    Task<> skipped = Display().SetText("霧の中に灯がともる。", false, true, 0.001f);
    Step(3);
    EXPECT_TRUE(skipped.IsCompleted());
    EXPECT_EQ(Clicks(), 0);

    Task<> automatic = Display().SetText("あいうえお", true, false, 0.025f);  // 0.125 s of typing
    Advance(0.2);
    EXPECT_TRUE(WaitingShown());
    // In auto mode the line goes on 2 s after its typing ends, so at about 0.125 + 2 = 2.125 s.
    // The clock stands at 2.1 s here, still too early, and at 2.25 s after the next advance.
    Advance(1.9);
    EXPECT_FALSE(automatic.IsCompleted());
    Advance(0.15);
    EXPECT_TRUE(automatic.IsCompleted());
    EXPECT_EQ(Clicks(), 0);
}

TEST_F(NovelViewsTest, ModeButtonsReachARunningLine)
{
    // Auto switched on while typing: the text completes, the line goes on 2 s later.
    Task<> line = Display().SetText("あいうえおかきくけこさしすせそ", false, false, 0.1f);
    // Fifteen characters at 0.1 s need 1.5 s, so at 0.3 s the line is still far from its end and
    // only the mode change can complete it.
    Advance(0.3);
    Display().SetAutoButton(true);
    Step();
    EXPECT_EQ(ShownCharacters(), RichTextLabel::AllCharacters);
    // The two seconds count from the moment auto was switched on, not from when typing would have
    // ended by itself.
    Advance(2.05);
    EXPECT_TRUE(line.IsCompleted());

    // Auto switched off during the wait: the line waits for a tap, which makes no click.
    Task<> waiting = Display().SetText("あいう", true, false, 0.001f);
    // The three characters are out after about 0.003 s, so the line is now half a second into its
    // auto wait.
    Advance(0.5);
    Display().SetAutoButton(false);
    // Runs well past the moment the auto wait would have ended, to show that switching off cancels
    // the wait already running and not just that of the next line.
    Advance(3);
    EXPECT_FALSE(waiting.IsCompleted());
    TapStory();
    Step();
    EXPECT_TRUE(waiting.IsCompleted());
    EXPECT_EQ(Clicks(), 0);

    // Skip switched on while a complete line waits: it goes on at once.
    Task<> skipped = Display().SetText("あいう", false, false, 0.001f);
    // The text is whole by now and the line waits for a tap, which skip mode has to replace.
    Advance(0.2);
    Display().SetSkipButton(true);
    Step();
    EXPECT_TRUE(skipped.IsCompleted());

    // The search passes true to take in inactive children. A mode button shows its state by its
    // label's colour: grey while the mode is on, white while it is off.
    auto labelColour = [](Button* button) {
        return button->Object().GetComponentInChildren<RichTextLabel>(true)->Style().DefaultColor;
    };
    EXPECT_EQ(labelColour(Display().skipButton), (Color{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1}));
    Display().SetSkipButton(false);
    EXPECT_EQ(labelColour(Display().skipButton), Color::White());
}

TEST_F(NovelViewsTest, KeysAndTheMouseDoWhatATapAndTheButtonsDo)
{
    int backlogs = 0;
    int autos = 0;
    std::vector<bool> holds;
    // The subscriptions capture the counters by reference, so they are declared after them and
    // leave scope first.
    Disposable a = Display().OnBacklogAsObservable().Subscribe([&](Unit) { ++backlogs; });
    Disposable b = Display().OnAutoAsObservable().Subscribe([&](Unit) { ++autos; });
    Disposable c = Display().OnSkipHoldAsObservable().Subscribe([&](const bool& held) { holds.push_back(held); });

    Task<> line = Display().SetText("あいう", false, false, 0.001f);
    Advance(0.1);
    Key(SDLK_RETURN);
    Step();
    EXPECT_TRUE(line.IsCompleted());

    // H hides the window; the tap that brings it back does not go on.
    Task<> next = Display().SetText("かきく", false, false, 0.001f);
    Advance(0.1);
    // Hiding takes the mode buttons away along with the text window, and it happens on the key
    // press, before any frame.
    Key(SDLK_h);
    EXPECT_FALSE(WindowShown());
    EXPECT_FALSE(Display().skipButton->Object().ActiveInHierarchy());
    TapStory();
    Step();
    EXPECT_TRUE(WindowShown());
    EXPECT_FALSE(next.IsCompleted());
    // A right click does the same.
    harness.Input().PointerDown({540, 800}, PointerButton::Right);
    harness.Input().PointerUp({540, 800}, PointerButton::Right);
    EXPECT_FALSE(WindowShown());
    // Keys follow the rule of the tap: with the window hidden, the first Space only brings it
    // back, and the second one advances the line.
    Key(SDLK_SPACE);
    Step();
    EXPECT_TRUE(WindowShown());
    EXPECT_FALSE(next.IsCompleted());
    Key(SDLK_SPACE);
    Step();
    EXPECT_TRUE(next.IsCompleted());

    Key(SDLK_PAGEUP);
    // A wheel event carries no position, so the pointer is put over the story first.
    harness.Input().PointerMove({540, 800});
    harness.Input().Wheel({0, 1});
    harness.Input().Wheel({0, -1});  // down does not open it
    // A drag of 260 units along y, sent in two moves, is the third way into the backlog after Page
    // Up and the wheel; together they make the three openings expected below.
    harness.Input().PointerDown({540, 500});
    harness.Input().PointerMove({540, 600});
    harness.Input().PointerMove({540, 760});
    harness.Input().PointerUp({540, 760});
    EXPECT_EQ(backlogs, 3);
    Key(SDLK_a);
    EXPECT_EQ(autos, 1);
    // Holding Control is reported as a pair, true on the press and false on the release, so that
    // the listener can run skip mode for just as long as the key is down.
    harness.Input().KeyDown(SDLK_LCTRL);
    harness.Input().KeyUp(SDLK_LCTRL);
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
}

TEST_F(NovelViewsTest, KeysDoNothingWhileAChoiceCoversTheStory)
{
    // This line is complete long before the keys come, so Return or Space would advance it if the
    // choice did not stand in front.
    Task<> line = Display().SetText("あいう", false, false, 0.001f);
    Task<int> choice = views.Select->Select2("右の道", "左の道");
    Advance(1.1);
    Key(SDLK_RETURN);
    Key(SDLK_SPACE);
    Step();
    EXPECT_FALSE(line.IsCompleted());
    // Number keys count from one and results from zero, so key 2 answers with index 1.
    Key(SDLK_2);
    Step();
    ASSERT_TRUE(choice.IsCompleted());
    EXPECT_EQ(choice.Result(), 1);
}

// [SECTION] Background

TEST_F(NovelViewsTest, BackgroundFadesThroughBlackAndSwapsAtTheMiddle)
{
    // A template is a function that fills a new object; here it only names it, which is enough to
    // tell the backgrounds apart. SetBackground gets their addresses, so they live as long as the
    // changes that use them.
    ObjectTemplate first = [](GameObject& object) { object.SetName("First"); };
    ObjectTemplate second = [](GameObject& object) { object.SetName("Second"); };
    Task<> shown = Display().SetBackground(&first, 1, 1);  // no background yet: no fade-out
    EXPECT_TRUE(shown.IsCompleted());
    // The image is the black cover: alpha 1 hides the stage and 0 shows it. The task completes at
    // the swap, so it is already done here while the fade-in has only begun.
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 1);
    Advance(1.05);
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);

    // Fade-out takes 1 s and fade-in 2 s. At 0.5 s the cover is half dark over the old picture, at
    // 1.05 s the swap is done, at 2.05 s the cover is half clear, and at 3.15 s it is gone.
    Task<> change = Display().SetBackground(&second, 1, 2);
    Advance(0.5);
    EXPECT_NEAR(Display().backgroundImage->GetColor().A, 0.5, 0.05);
    EXPECT_EQ(Display().CurrentBackground()->Name(), "First");
    Advance(0.55);
    EXPECT_TRUE(change.IsCompleted());
    EXPECT_EQ(Display().CurrentBackground()->Name(), "Second");
    Advance(1.0);
    EXPECT_NEAR(Display().backgroundImage->GetColor().A, 0.5, 0.05);
    Advance(1.1);
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);
    // The replaced background has left the parent; without that each change would leave one more
    // object under the new picture.
    EXPECT_EQ(Display().backgroundParent->Children().size(), 1u);

    // With both times zero the whole change happens inside the call, so the task comes back
    // completed.
    Task<> instant = Display().SetBackground(&first, 0, 0);
    EXPECT_TRUE(instant.IsCompleted());
    Step();
    EXPECT_EQ(Display().CurrentBackground()->Name(), "First");
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);
}

TEST_F(NovelViewsTest, OverlappingBackgroundChangesLeaveTheLatestAndDestroyOnlyWhatTheyReplaced)
{
    ObjectTemplate named[3] = {[](GameObject& o) { o.SetName("A"); }, [](GameObject& o) { o.SetName("B"); },
                               [](GameObject& o) { o.SetName("C"); }};
    Task<> a = Display().SetBackground(&named[0], 0, 0);
    Step();
    // B fades out over 1 s; C comes 0.3 s later, also fading.
    Task<> b = Display().SetBackground(&named[1], 1, 1);
    Advance(0.3);
    Task<> c = Display().SetBackground(&named[2], 1, 0.5);
    // B's fade-out would end at 1 s and C's at 1.3 s. The clock is now at 1.4 s, so both tasks
    // must be complete, the overtaken one included; otherwise whoever awaits B would hang.
    Advance(1.1);
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_TRUE(c.IsCompleted());
    Step();
    ASSERT_EQ(Display().backgroundParent->Children().size(), 1u);
    EXPECT_EQ(Display().CurrentBackground()->Name(), "C");
    // C's fade-in of 0.5 s starts near 1.3 s and ends near 1.8 s, so at 2 s the cover must be
    // clear.
    Advance(0.6);
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);

    // A quick change during another's fade-in destroys the one shown, once.
    Task<> d = Display().SetBackground(&named[0], 0, 1);
    // The change before swapped at once and is still clearing the cover over 1 s. This one has no
    // fade-in, so it must also stop that fade for the cover to be clear one frame later.
    Task<> e = Display().SetBackground(&named[1], 0, 0);
    Step();
    ASSERT_EQ(Display().backgroundParent->Children().size(), 1u);
    EXPECT_EQ(Display().CurrentBackground()->Name(), "B");
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);

    // A null template makes the task fail instead of the call throwing, and it leaves no current
    // background behind.
    Task<> missing = Display().SetBackground(nullptr, 0, 0);
    EXPECT_TRUE(missing.IsFaulted());
    EXPECT_EQ(Display().CurrentBackground(), nullptr);
}

TEST_F(NovelViewsTest, ABackgroundWhosePictureIsStillDecodingWaitsBehindBlackWithoutAFrameWaitingForIt)
{
    // A picture the decode worker still has: no texture, pending until the
    // test says it has come.
    struct Decoding : SpriteSource {
        bool pending = true;
        int restores = 0;
        bool Restore(const Sprite&) override { return ++restores, false; }
        bool IsPending(const Sprite&) const override { return pending; }
    } decoding;
    Sprite picture{"Backgrounds/Slow", nullptr, 1080, 1920, true, &decoding};
    ObjectTemplate first = [](GameObject& object) { object.SetName("First"); };
    ObjectTemplate slow = [&picture](GameObject& object) {
        object.SetName("Slow");
        object.AddComponent<Image>().SetSprite(&picture);
    };
    Task<> shown = Display().SetBackground(&first, 0, 0);
    Step();

    Task<> change = Display().SetBackground(&slow, 0.2f, 0.2f);
    Advance(0.25);
    Step(10);
    EXPECT_FALSE(change.IsCompleted());
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 1) << "black while the picture is on its way";
    EXPECT_EQ(Display().CurrentBackground()->Name(), "First");
    EXPECT_EQ(decoding.restores, 0) << "no frame drew the picture before it came";

    decoding.pending = false;
    Step(2);
    EXPECT_TRUE(change.IsCompleted());
    ASSERT_EQ(Display().backgroundParent->Children().size(), 1u);
    EXPECT_EQ(Display().CurrentBackground()->Name(), "Slow");
    Advance(0.25);
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);

    // Without a fade-out the old picture stays up meanwhile; one that never
    // comes is shown after half a second, and fades in as ever (from a
    // plain rectangle).
    decoding.pending = true;
    GameObject* before = Display().CurrentBackground();
    Task<> again = Display().SetBackground(&slow, 0, 0.2f);
    Step(static_cast<int>(NovelDisplayView::MaxSecondsAwaitingPicture * 60) - 2);
    EXPECT_FALSE(again.IsCompleted());
    EXPECT_EQ(Display().CurrentBackground(), before);
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0) << "the old picture, not black";
    Step(3);
    EXPECT_TRUE(again.IsCompleted());
    EXPECT_EQ(Display().backgroundParent->Children().size(), 1u);
}

// [SECTION] Portrait

TEST_F(NovelViewsTest, PortraitSwitchesCrossFadesAndStaysHiddenWhenHidden)
{
    CharacterView& character = *views.Character;
    EXPECT_FALSE(character.IsDisplay());
    character.SetCharacter("Characters/Mio_Normal");
    EXPECT_TRUE(character.IsDisplay());
    EXPECT_EQ(character.character->GetSprite()->Path, "Characters/Mio_Normal");
    character.SetCharacter("");
    EXPECT_FALSE(character.IsDisplay());

    character.SetCharacter("Characters/Mio_Normal");
    character.SetCharacter("Characters/Mio_Smile", 1, 0.5);
    // The new portrait goes to the decode worker; taken here, as the
    // application takes the worker's decodes every frame.
    sprites.FinishDecodes();
    Advance(0.25);
    EXPECT_NEAR(character.character->GetColor().A, 0.5, 0.06);
    EXPECT_EQ(character.character->GetSprite()->Path, "Characters/Mio_Normal");
    Advance(0.3);
    EXPECT_EQ(character.character->GetSprite()->Path, "Characters/Mio_Smile");
    Advance(0.5);
    EXPECT_NEAR(character.character->GetColor().A, 0.5, 0.06);
    Advance(0.55);
    EXPECT_FLOAT_EQ(character.character->GetColor().A, 1);

    character.DisableCharacter();
    character.SetCharacter("Characters/Sayo_Normal", 0.2f, 0.2f);
    Advance(0.5);
    EXPECT_FALSE(character.IsDisplay());
}

TEST_F(NovelViewsTest, ACrossFadeHoldsBackAPortraitTheDecodeWorkerStillHasInsteadOfWaitingForIt)
{
    CharacterView& character = *views.Character;
    character.SetCharacter("Characters/Mio_Normal");
    // Taken after the first portrait is up, so whatever that one cost is left out and any later
    // rise means that a frame had to decode a picture itself.
    std::uint64_t decodedHere = sprites.FrameThreadDecodes();
    // Decoded ahead; nothing here takes the worker's decodes until the test
    // does, so the new portrait stays pending as long as the test likes.
    sprites.Prefetch("Characters/Chikage_Normal");
    character.SetCharacter("Characters/Chikage_Normal", 0.1f, 0.1f);
    Advance(0.15);
    // The fade-out of 0.1 s is over, but the old portrait's picture stays in place, because
    // swapping now would force the decode onto the frame.
    Step(5);
    EXPECT_EQ(character.character->GetSprite()->Path, "Characters/Mio_Normal") << "held back while decoding";
    EXPECT_EQ(sprites.FrameThreadDecodes(), decodedHere);
    sprites.FinishDecodes();
    Step(2);
    ASSERT_EQ(character.character->GetSprite()->Path, "Characters/Chikage_Normal");
    // The path alone would also match a sprite that has no pixels yet, so the texture is checked
    // as well.
    EXPECT_NE(character.character->GetSprite()->Texture, nullptr);
    Advance(0.15);
    EXPECT_FLOAT_EQ(character.character->GetColor().A, 1);
    EXPECT_EQ(sprites.FrameThreadDecodes(), decodedHere) << "no frame decoded the picture";
}

// The line switches the portrait to a picture the decode worker still has
// and fades it: the fade waits for the switch (within its half second) and
// runs on the new picture, from its first frame on stage; the old picture
// is never faded and the new one never shows opaque before a fade-in.
TEST_F(NovelViewsTest, AFadeOnTheLineOfAHeldBackPortraitSwitchStartsOnTheNewPicture)
{
    CharacterView& character = *views.Character;
    auto& fader = root->AddComponent<CharacterFader>();
    fader.image = character.character;
    fader.portrait = &character;
    auto shown = [&] { return character.IsDisplay() ? character.character->GetSprite()->Path : std::string(); };
    struct Case {
        const char* Method;
        bool HiddenBefore;
        std::string Picture;  // a new one each time: once decoded it stays
        float FirstAlpha;
        float LastAlpha;
    };
    for (const Case& c : {Case{"CharacterFadeIn", false, "Characters/Chikage_Normal", 0, 1},
                          Case{"CharacterFadeIn", true, "Characters/Sayo_Normal", 0, 1},
                          Case{"CharacterFadeOut", false, "Characters/Kenta_Normal", 1, 0}}) {
        SCOPED_TRACE(std::string(c.Method) + (c.HiddenBefore ? " after no portrait" : " over another portrait"));
        if (c.HiddenBefore) {
            character.DisableCharacter();
        } else {
            character.SetCharacter("Characters/Mio_Normal");
        }
        Step();
        sprites.Prefetch(c.Picture);
        character.SetCharacter(c.Picture);
        Task<> effect = fader.OnReceive(c.Method, {"0.5"});
        EXPECT_TRUE(effect.IsCompleted()) << "the script does not wait";
        Step(12);
        EXPECT_EQ(shown(), c.HiddenBefore ? "" : "Characters/Mio_Normal") << "held back while decoding";
        if (!c.HiddenBefore) {
            EXPECT_FLOAT_EQ(character.character->GetColor().A, 1) << "the old picture is not the one faded";
        }
        sprites.FinishDecodes();
        int frames = 0;
        while (shown() != c.Picture && frames++ < 5) {
            Step();
        }
        ASSERT_EQ(shown(), c.Picture);
        EXPECT_NEAR(character.character->GetColor().A, c.FirstAlpha, 0.05) << "the fade starts with the new picture";
        Advance(0.25);
        EXPECT_GT(character.character->GetColor().A, 0.1) << "half way";
        EXPECT_LT(character.character->GetColor().A, 0.9) << "half way";
        Advance(0.3);
        EXPECT_FLOAT_EQ(character.character->GetColor().A, c.LastAlpha);
    }
}

TEST_F(NovelViewsTest, ASwitchToAPortraitTheDecodeWorkerStillHasHoldsTheOldOneAndALaterChangeWins)
{
    CharacterView& character = *views.Character;
    auto shown = [&] { return character.character->GetSprite()->Path; };
    character.SetCharacter("Characters/Mio_Normal");
    std::uint64_t decodedHere = sprites.FrameThreadDecodes();
    // Nothing here takes the worker's decodes until the test does.
    sprites.Prefetch("Characters/Chikage_Normal");
    character.SetCharacter("Characters/Chikage_Normal");
    Step(5);
    EXPECT_EQ(shown(), "Characters/Mio_Normal") << "held back while decoding, not waited for";
    sprites.FinishDecodes();
    Step(2);
    EXPECT_EQ(shown(), "Characters/Chikage_Normal");
    EXPECT_NE(character.character->GetSprite()->Texture, nullptr);
    EXPECT_FLOAT_EQ(character.character->GetColor().A, 1);
    EXPECT_EQ(sprites.FrameThreadDecodes(), decodedHere) << "no frame decoded or waited for the picture";

    // A change asked for after one still held wins, at once or faded.
    sprites.Prefetch("Characters/Sayo_Normal");
    character.SetCharacter("Characters/Sayo_Normal");
    character.SetCharacter("Characters/Mio_Normal");
    EXPECT_EQ(shown(), "Characters/Mio_Normal");
    sprites.FinishDecodes();
    Step(3);
    EXPECT_EQ(shown(), "Characters/Mio_Normal");
    sprites.Prefetch("Characters/Sayo_Smile");
    character.SetCharacter("Characters/Sayo_Smile");
    character.SetCharacter("Characters/Chikage_Normal", 0.1f, 0.1f);
    sprites.FinishDecodes();
    Advance(0.3);
    EXPECT_EQ(shown(), "Characters/Chikage_Normal");

    // Hidden meanwhile: it stays hidden.
    sprites.Prefetch("Characters/Kenta_Normal");
    character.SetCharacter("Characters/Kenta_Normal");
    character.DisableCharacter();
    sprites.FinishDecodes();
    Step(3);
    EXPECT_FALSE(character.IsDisplay());

    // Not taken within half a second: shown then, and the draw takes it.
    sprites.Prefetch("Characters/Kenta_Cry");
    character.SetCharacter("Characters/Kenta_Cry");
    Step(31);
    EXPECT_TRUE(character.IsDisplay());
    EXPECT_EQ(shown(), "Characters/Kenta_Cry");

    // On a device drawing 30 frames a second the hold is as long in time:
    // 15 frames, not 30.
    DeterministicDriver thirtyASecond(harness.Loop(), 1.0 / 30);
    sprites.Prefetch("Characters/Sougen_Stern");
    character.SetCharacter("Characters/Sougen_Stern");
    thirtyASecond.Step(13);
    EXPECT_EQ(shown(), "Characters/Kenta_Cry") << "held";
    thirtyASecond.Step(3);
    EXPECT_EQ(shown(), "Characters/Sougen_Stern");
}

TEST_F(NovelViewsTest, HidingThePortraitEndsItsCrossFadeAndANewRunEndsAPendingBackgroundChange)
{
    CharacterView& character = *views.Character;
    character.SetCharacter("Characters/Mio_Normal");
    character.SetCharacter("Characters/Mio_Smile", 0.5f, 0.5f);
    // In the middle of the 0.5 s fade-out, so the second portrait has not been swapped in yet.
    Advance(0.2);
    character.DisableCharacter();
    character.SetCharacter("Characters/Sayo_Normal");
    // The old cross-fade had 0.3 s of fade-out and 0.5 s of fade-in left. Were it still alive, it
    // would have put its own portrait over the new one within this time.
    Advance(1.5);
    EXPECT_EQ(character.character->GetSprite()->Path, "Characters/Sayo_Normal");
    EXPECT_FLOAT_EQ(character.character->GetColor().A, 1);

    ObjectTemplate first = [](GameObject& o) { o.SetName("First"); };
    ObjectTemplate stale = [](GameObject& o) { o.SetName("Stale"); };
    Task<> shown = Display().SetBackground(&first, 0, 0);
    Task<> fading = Display().SetBackground(&stale, 1, 1);
    Advance(0.5);
    // Comes halfway through the fade-out, before the swap. The pending change must end without its
    // background ever appearing, its task must complete, and the cover must become clear again.
    Display().InitBackground();
    Advance(1);
    EXPECT_TRUE(fading.IsCompleted());
    EXPECT_EQ(Display().CurrentBackground()->Name(), "First");
    EXPECT_FLOAT_EQ(Display().backgroundImage->GetColor().A, 0);
}

TEST_F(NovelViewsTest, ViewsDestroyedMidFadeWriteNothing)
{
    ObjectTemplate plain = [](GameObject&) {};
    views.Character->SetCharacter("Characters/Mio_Normal");
    views.Character->SetCharacter("Characters/Mio_Smile", 1, 1);
    Task<> first = Display().SetBackground(&plain, 0, 0);
    Task<> fading = Display().SetBackground(&plain, 1, 1);
    // Started so that the buttons' slide-in is running too when the tree goes away.
    Task<int> choice = views.Select4->Select4({"a", "b", "c", "d"}, {false, false, false, false},
                                               {false, false, false, false});
    // Every animation is under way at this point: the two fades have 1 s phases and the buttons
    // are still moving.
    Advance(0.4);
    // All the views hang under this object, so the pointers in the fixture are dead from here on
    // and only the tasks may be looked at.
    harness.GetWorld().Destroy(*root);
    Advance(2);  // the sanitizer build catches any write into the freed views
    // The tasks have to finish even though their views are gone, or code awaiting them would never
    // resume.
    EXPECT_TRUE(fading.IsCompleted());
    EXPECT_TRUE(choice.IsCompleted());
}

// [SECTION] Choices

struct ChoiceCase {
    const char* Name;
    // Picks the view to test: 3, 4 or 5. The four vectors below hold this many entries, since the
    // test indexes them without a check.
    int Buttons;
    // Read for four buttons only, as just that view has the translucent variant.
    bool Translucent;
    // A true entry hides its button, or in the translucent variant leaves it visible but unable to
    // answer.
    std::vector<bool> Disable;
    std::vector<bool> Hatena;
    int Tapped;         // the index tapped
    int Expected;       // the result, or -1 when the tap must not end the choice
    std::vector<bool> Shown;
};

class ChoiceViewsTest : public NovelViewsTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceViewsTest, ButtonsShowHideLockAndAnswer)
{
    const ChoiceCase& c = GetParam();
    std::vector<std::string> texts;
    for (int i = 0; i < c.Buttons; ++i) texts.push_back("選択肢" + std::to_string(i + 1));
    // Each view keeps its own list of buttons, so the checks below go through a pointer to
    // whichever list the case uses.
    std::vector<RectTransform*>* buttons = nullptr;
    Task<int> choice;
    if (c.Buttons == 3) {
        buttons = &views.Select3->select;
        choice = views.Select3->Select3(texts, c.Disable, c.Hatena);
    } else if (c.Buttons == 4) {
        buttons = &views.Select4->select;
        choice = c.Translucent ? views.Select4->Select4WithTranslucent(texts, c.Disable, c.Hatena)
                               : views.Select4->Select4(texts, c.Disable, c.Hatena);
    } else {
        buttons = &views.Select5->select;
        choice = views.Select5->Select5(texts, c.Disable, c.Hatena);
    }
    // Lets the slide-in finish, so the buttons are tapped where they come to rest.
    Advance(1.05);
    for (int i = 0; i < c.Buttons; ++i) {
        EXPECT_EQ((*buttons)[i]->Object().ActiveSelf(), c.Shown[i]) << "button " << i;
        if (c.Hatena[i]) {
            EXPECT_EQ((*buttons)[i]->Object().GetComponentInChildren<RichTextLabel>(true)->Text(), "???");
        }
    }
    TapCentre(*(*buttons)[c.Tapped]);
    Step();
    // The tapped button is a locked one. The choice must stay open, so there is no result to read
    // and the case ends here.
    if (c.Expected < 0) {
        EXPECT_FALSE(choice.IsCompleted());
        return;
    }
    ASSERT_TRUE(choice.IsCompleted());
    EXPECT_EQ(choice.Result(), c.Expected);
    EXPECT_FALSE(views.Select4->canvasSelect->ActiveSelf());
}

// Results are indices into the full list, not among the visible buttons: in DisabledAreHidden
// buttons 1 and 4 are gone, and tapping button 3 still answers 3, although it is the third one on
// screen.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ChoiceViewsTest,
    ::testing::Values(
        ChoiceCase{"HatenaLocks", 4, false, {false, false, false, false}, {true, false, true, true}, 0, -1,
                   {true, true, true, true}},
        ChoiceCase{"TheOpenOneAnswers", 4, false, {false, false, false, false}, {true, false, true, true}, 1, 1,
                   {true, true, true, true}},
        ChoiceCase{"DisabledAreHidden", 5, false, {false, true, false, false, true}, {false, false, false, false, false},
                   3, 3, {true, false, true, true, false}},
        ChoiceCase{"TranslucentGreysInstead", 4, true, {false, false, true, false}, {false, false, false, false}, 2,
                   -1, {true, true, true, true}},
        ChoiceCase{"ThreeWay", 3, false, {false, false, false}, {false, false, false}, 2, 2, {true, true, true}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.Name); });

TEST_F(NovelViewsTest, TwoWayChoiceSlidesInFromBothSidesAndATapDuringTheSlideCounts)
{
    SelectView& select = *views.Select;
    Task<int> choice = select.Select2("上の道", "下の道");
    Step();
    // After one frame the buttons are still far out, the first on the left and the second on the
    // right, while their heights are already final: only x moves.
    EXPECT_LT(select.select1->AnchoredPosition().X, -400);
    EXPECT_GT(select.select2->AnchoredPosition().X, 400);
    EXPECT_FLOAT_EQ(select.select1->AnchoredPosition().Y, 293);
    EXPECT_FLOAT_EQ(select.select2->AnchoredPosition().Y, 139);
    // The second button arrives ahead of the first: here it is at its place while the first is
    // still on its way, so the tap falls into the running slide.
    Advance(0.72);
    EXPECT_NEAR(select.select2->AnchoredPosition().X, 0, 1);
    EXPECT_GT(std::abs(select.select1->AnchoredPosition().X), 1);
    TapCentre(*select.select2);
    Step();
    ASSERT_TRUE(choice.IsCompleted());
    EXPECT_EQ(choice.Result(), 1);

    Task<int> one = select.Select1("進む");
    // The same view is used again for a single answer and has to put away the second button left
    // from the choice before.
    EXPECT_FALSE(select.select2->Object().ActiveSelf());
    Advance(0.3);  // still sliding
    // The centre is read from the button's current rectangle, so the tap lands on it although it
    // is still moving.
    TapCentre(*select.select1);
    Step();
    ASSERT_TRUE(one.IsCompleted());
    EXPECT_EQ(one.Result(), 0);
}

TEST_F(NovelViewsTest, ReducedMotionFadesTheButtonsInWhereTheyRest)
{
    // Set before the choice starts, because it decides how the buttons come in: they stand at x 0
    // from the first frame and only their alpha changes.
    views.Select3->reduceMotion = true;
    Task<int> choice = views.Select3->Select3({"一", "二", "三"}, {false, false, false}, {false, false, false});
    Step();
    for (RectTransform* entry : views.Select3->select) {
        EXPECT_FLOAT_EQ(entry->AnchoredPosition().X, 0);
        EXPECT_LT(entry->Object().GetComponent<CanvasGroup>()->Alpha(), 0.5f);
    }
    // The fade is over after 0.35 s, much sooner than the slide it replaces.
    Advance(0.35);
    EXPECT_FLOAT_EQ(views.Select3->select[0]->Object().GetComponent<CanvasGroup>()->Alpha(), 1);
    TapCentre(*views.Select3->select[2]);
    Step();
    ASSERT_TRUE(choice.IsCompleted());
    EXPECT_EQ(choice.Result(), 2);
}

TEST_F(NovelViewsTest, NumberKeysPressTheVisibleButtonsInOrder)
{
    // Button 1 is hidden and button 2 is locked, which leaves 0, 3 and 4 for the keys: key 1
    // presses 0, key 2 presses 3 and key 3 presses 4.
    Task<int> choice = views.Select5->Select5({"一", "二", "三", "四", "五"}, {false, true, false, false, false},
                                              {false, false, true, false, false});
    // A single frame after the start, so the keys work during the slide-in just as taps do.
    Step();
    Key(SDLK_2);  // the second button that can be pressed: index 3
    Step();
    ASSERT_TRUE(choice.IsCompleted());
    EXPECT_EQ(choice.Result(), 3);
}

TEST_F(NovelViewsTest, ChoicesThatCannotBeAnsweredFailInsteadOfWaitingForEver)
{
    // Two entries for four buttons. The error is kept in the task and thrown only when the result
    // is asked for.
    Task<int> shortArrays = views.Select4->Select4({"a", "b"}, {false, false}, {false, false});
    ASSERT_TRUE(shortArrays.IsFaulted());
    EXPECT_THROW(shortArrays.Result(), std::invalid_argument);
    // The first two buttons are hidden and the third is locked, so no press could ever end this
    // choice. It fails at once and leaves its canvas closed.
    Task<int> locked = views.Select3->Select3({"a", "b", "c"}, {true, true, false}, {false, false, true});
    ASSERT_TRUE(locked.IsFaulted());
    EXPECT_FALSE(views.Select3->canvasSelect->ActiveSelf());

    CancellationSource source;
    Task<int> cancelled = views.Select->Select1("進む", source.Token());
    // Cancelling takes effect inside this call: without another frame the task is cancelled and
    // the canvas is closed, so it cannot go on covering the story.
    source.Cancel();
    EXPECT_TRUE(cancelled.IsCanceled());
    EXPECT_FALSE(views.Select->canvasSelect->ActiveSelf());
}

// [SECTION] Ending

TEST_F(NovelViewsTest, CreditsFadeInStayAndFadeOutInFourSeconds)
{
    EndingCreditView& credits = *views.EndingCredit;
    auto* group = credits.canvasCredit->GetComponent<CanvasGroup>();
    // One second of fade-in, two at full alpha and one of fade-out. The checks fall on the borders
    // at 1 s, 3 s and 4 s.
    Task<> roll = credits.Procedure();
    EXPECT_TRUE(credits.canvasCredit->ActiveSelf());
    EXPECT_FLOAT_EQ(group->Alpha(), 0);
    Advance(1.0);
    EXPECT_FLOAT_EQ(group->Alpha(), 1);
    Advance(2.0);
    EXPECT_FLOAT_EQ(group->Alpha(), 1);
    Advance(1.0);
    EXPECT_TRUE(roll.IsCompleted());
    EXPECT_FLOAT_EQ(group->Alpha(), 0);
    EXPECT_FALSE(credits.canvasCredit->ActiveSelf());
}

// An end roll cancelled with its run (a reload during the credits, a
// chapter picked) takes its layer down wherever it was: neither layer is
// left up over the story, opaque, taking every tap. The next end roll
// plays from the start.
TEST_F(NovelViewsTest, AnEndRollCancelledWithItsRunHidesItsLayers)
{
    EndingCreditView& credits = *views.EndingCredit;
    EndingReviewView& review = *views.EndingReview;
    auto* creditGroup = credits.canvasCredit->GetComponent<CanvasGroup>();
    for (double at : {0.5, 2.0, 3.5}) {
        SCOPED_TRACE(at);
        CancellationSource run;
        Task<> roll = credits.Procedure(run.Token());
        Advance(at);
        ASSERT_TRUE(credits.canvasCredit->ActiveSelf());
        run.Cancel();
        EXPECT_TRUE(roll.IsCanceled());
        EXPECT_FALSE(credits.canvasCredit->ActiveSelf()) << "the credits layer stays up";
        Advance(1.5);  // no fade of the cancelled roll comes back
        EXPECT_FALSE(credits.canvasCredit->ActiveSelf());

        CancellationSource questions;
        Task<> asked = review.Procedure(questions.Token());
        Advance(at / 2);
        ASSERT_TRUE(review.canvasEndingReview->ActiveSelf());
        questions.Cancel();
        EXPECT_TRUE(asked.IsCanceled());
        EXPECT_FALSE(review.canvasEndingReview->ActiveSelf()) << "the review layer stays up";
    }
    Task<> again = credits.Procedure();
    EXPECT_FLOAT_EQ(creditGroup->Alpha(), 0);
    Advance(1.0);
    EXPECT_FLOAT_EQ(creditGroup->Alpha(), 1) << "only this roll's fade runs";
    Advance(3.0);
    EXPECT_TRUE(again.IsCompleted());
    EXPECT_FALSE(credits.canvasCredit->ActiveSelf());
}

struct ReviewCase {
    const char* Name;
    // The first answer sets the length: after "no" one more is read, for the mail, and after "yes"
    // two more, for the review and the share.
    std::vector<const char*> Answers;  // panel buttons in order: "yes" / "no"
    bool StoreOpened;
    bool Shared;
    bool Mailed;
};

class EndingReviewTest : public NovelViewsTest, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(EndingReviewTest, AnswersLeadToTheStoreTheShareOrTheMail)
{
    const ReviewCase& c = GetParam();
    EndingReviewView& review = *views.EndingReview;
    for (int run = 0; run < 2; ++run) {  // a second end roll starts from the first question again
        Task<> questions = review.Procedure();
        // Gives the first panel time to come up before it is tapped. The other panels must be
        // hidden again, also in the second run, whose predecessor left off at a later question.
        Advance(0.55);
        EXPECT_TRUE(review.intro->ActiveSelf());
        EXPECT_FALSE(review.review->ActiveSelf());
        EXPECT_FALSE(review.mail->ActiveSelf());
        std::vector<std::pair<Button*, Button*>> panels = {{review.introYes, review.introNo}};
        // Yes leads to the review question and no to the mail question. The share question follows
        // whichever way the review is answered, so a reader who declines the store can still
        // share.
        bool yes = std::string(c.Answers[0]) == "yes";
        if (yes) {
            panels.push_back({review.reviewYes, review.reviewNo});
            panels.push_back({review.shareYes, review.shareNo});
        } else {
            panels.push_back({review.mailYes, review.mailNo});
        }
        for (std::size_t i = 0; i < panels.size(); ++i) {
            Button* pick = std::string(c.Answers[i]) == "yes" ? panels[i].first : panels[i].second;
            TapCentre(*pick->GetComponent<RectTransform>());
            // One frame is enough to bring up the next panel, or to end the questions after the
            // last one.
            Step();
        }
        EXPECT_TRUE(questions.IsCompleted());
        EXPECT_FALSE(review.canvasEndingReview->ActiveSelf());
    }
    // The recorders keep what they got over both runs, so a path that opens the store has done so
    // twice.
    EXPECT_EQ(urls.Opened().size(), c.StoreOpened ? 2u : 0u);
    if (c.Shared) {
        ASSERT_EQ(share.Posted().size(), 2u);
        EXPECT_EQ(share.Posted()[0].Text, EndingReviewView::ShareText);
        // The name is joined as text with a forward slash, as the view does it, so the comparison
        // does not depend on the platform's own separator.
        EXPECT_EQ(share.Posted()[0].ImageFile, (Resources / "StreamingAssets").string() + "/Ending.jpg");
    } else {
        EXPECT_TRUE(share.Posted().empty());
    }
    if (c.Mailed) {
        ASSERT_EQ(mail.Sent().size(), 2u);
        EXPECT_EQ(mail.Sent()[0].Subject, EndingReviewView::MailSubject);
    } else {
        EXPECT_TRUE(mail.Sent().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EndingReviewTest,
                         ::testing::Values(ReviewCase{"NoThenNoMail", {"no", "no"}, false, false, false},
                                           ReviewCase{"NoThenMail", {"no", "yes"}, false, false, true},
                                           ReviewCase{"ShareWithoutReview", {"yes", "no", "yes"}, false, true, false},
                                           ReviewCase{"ReviewWithoutShare", {"yes", "yes", "no"}, true, false, false}),
                         [](const ::testing::TestParamInfo<ReviewCase>& info) { return std::string(info.param.Name); });

TEST(CreditsContentTest, ParsesTheShippedCreditsAndNamesWhatIsWrong)
{
    std::ifstream file(Resources / "Data/Credits.json");
    // Reads the whole file into the string. The extra parentheses around the first argument keep
    // the compiler from taking the line for a function declaration.
    std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CreditsContent credits = CreditsContent::Parse(json);
    EXPECT_EQ(credits.Title, "朧灯綺譚");
    EXPECT_FALSE(credits.Sections.empty());
    EXPECT_NE(credits.ToMarkup().find(credits.Sections[0].Heading), std::string::npos);
    try {
        // A number stands where a line of text belongs. The error has to name the exact place, so
        // that a mistake in the data file can be found from the message alone.
        CreditsContent::Parse(R"({"title": "t", "sections": [{"heading": "h", "lines": [1]}]})");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("sections[0].lines[0]"), std::string::npos);
    }
}

}  // namespace
}  // namespace oboro

namespace oboro {
namespace {

// Not a check: pictures of the screens for a person to look at, at the
// canvas size and in the desktop window. OBORO_VIEW_SHOTS=/some/folder.
TEST(NovelViewScreens, Pictures)
{
    const char* folder = std::getenv("OBORO_VIEW_SHOTS");
    if (folder == nullptr) {
        GTEST_SKIP() << "set OBORO_VIEW_SHOTS to a folder to get the pictures";
    }
    for (PixelSize size : {PixelSize{1080, 1920}, PixelSize{540, 960}}) {
        engine::testing::UiHarness harness{size};
        ResourceRoot resources{Resources};
        SpriteCache sprites{resources, harness.Target().Renderer()};
        TemplateLibrary templates{resources, &sprites};
        GameObject& root = harness.UiScene().CreateObject("Novel");
        RectTransform::Require(root).Stretch();
        NovelViewServices services;
        services.Sprites = &sprites;
        services.Input = &harness.Input();
        std::ifstream file(Resources / "Data/Credits.json");
        std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        NovelViews views = BuildNovelViews(root, services, CreditsContent::Parse(json));
        BacklogDialogServices dialogServices;
        dialogServices.Input = &harness.Input();
        RegisterBacklogDialogScene(harness.GetWorld(), dialogServices);
        harness.Driver().Step();
        std::string suffix = "-" + std::to_string(size.Width);
        auto shot = [&](const std::string& name) {
            harness.Loop().RequestRedraw();
            harness.Driver().Step();
            PixelBuffer& pixels = harness.Pixels();
            SDL_Surface* surface =
                SDL_CreateRGBSurfaceWithFormatFrom(pixels.Pixels.data(), pixels.Size.Width, pixels.Size.Height, 32,
                                                   pixels.Size.Width * 4, SDL_PIXELFORMAT_ARGB8888);
            IMG_SavePNG(surface, (std::filesystem::path(folder) / (name + suffix + ".png")).c_str());
            SDL_FreeSurface(surface);
        };

        Task<> background = views.Display->SetBackground(&templates.Load("Backgrounds/LampRoom"), 0, 0);
        views.Character->SetCharacter("Characters/Chikage_Normal");
        views.Display->SetCharacterName("屋台の主人");
        Task<> line = views.Display->SetText(
            "えっと……納屋の梁の上に、布でくるんだ箱があった。おばあちゃん、毎年お盆にだけそれを下ろしてた。", false,
            false, 0.025f);
        harness.Driver().Advance(0.6);
        shot("typing");
        harness.Driver().Advance(2);
        shot("line");

        Task<int> choice = views.Select4->Select4(
            {"古びた十円玉を差し出す", "澪の名を呼ぶ", "刀を抜く", "書状を読み上げる"}, {false, false, false, false},
            {false, false, true, false});
        harness.Driver().Advance(1.1);
        shot("choice4");
        harness.Input().KeyDown(SDLK_1);
        harness.Driver().Step();
        Task<int> two = views.Select->Select2("澪のもとへ急ぐ", "母屋を調べる");
        harness.Driver().Advance(1.1);
        shot("choice2");
        harness.Input().KeyDown(SDLK_1);
        harness.Driver().Step();

        std::vector<Utils::BacklogItem> items;
        for (int i = 0; i < 20; ++i) {
            items.push_back({i % 3 == 0 ? "" : (i % 3 == 1 ? "澪" : "霧谷千景"),
                             "畳の匂い。障子越しの月明かり。部屋の隅で、行灯がぽうっと灯っている。" + std::to_string(i)});
        }
        BacklogSceneManager::SetBacklog(harness.GetWorld(), items);
        Task<> dialog = Async([&]() -> Task<> {
            auto scene = co_await BacklogSceneManager::LoadScene(harness.GetWorld());
            co_await BacklogSceneManager::I(harness.GetWorld()).Procedure({}, CancellationSource());
        });
        harness.Driver().Advance(0.5);
        shot("backlog");
        harness.Input().KeyDown(SDLK_ESCAPE);
        harness.Driver().Advance(0.5);

        Task<> credits = views.EndingCredit->Procedure();
        harness.Driver().Advance(1.5);
        shot("credits");
        harness.Driver().Advance(3);
        Task<> review = views.EndingReview->Procedure();
        harness.Driver().Advance(0.6);
        shot("review");
    }
}

}  // namespace
}  // namespace oboro
