/*
 * Checks canvas fitting, rectangle layout, drawing, input, tweens, frame capture and the match
 * between two render targets. Most tests build a UiHarness, change its scene, step the driver and
 * then probe pixels or counters. The step matters, because pixel probes read the last drawn frame
 * and a change shows up there only after a frame has run. Boxes and pointer positions are in
 * canvas pixels (1080 x 1920), while the default output is 540 x 960, half that size. Opaque
 * colours are mostly compared exactly, blended ones with a small tolerance.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Tween.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTesting.h"
#include "engine/ui/UiTweens.h"

namespace engine {
namespace {

using testing::Near;
using testing::Rgb;
using testing::UiHarness;

using testing::Black;
using testing::White;

// The scale is the smaller of width / 1080 and height / 1920, and the space left over is split
// evenly between the two sides. For 1000 x 960 that is min(0.926, 0.5) = 0.5, a canvas 540 wide
// and an offset of (1000 - 540) / 2 = 230.
TEST(CanvasViewportTest, FitsThePortraitCanvasAndLetterboxes)
{
    struct Case {
        PixelSize Output;
        float Scale;
        Vector2 Offset;
    };
    // The last case has a fractional offset: 1080 / 1920 = 0.5625 makes the canvas 607.5 wide,
    // which leaves 656.25 on each side. An offset rounded to whole pixels would fail here.
    const Case cases[] = {
        {{1080, 1920}, 1, {0, 0}},     {{540, 960}, 0.5f, {0, 0}},   {{1000, 960}, 0.5f, {230, 0}},
        {{540, 1200}, 0.5f, {0, 120}}, {{1920, 1080}, 0.5625f, {656.25f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Output.Width) + "x" + std::to_string(c.Output.Height));
        CanvasViewport viewport = CanvasViewport::Fit(c.Output);
        EXPECT_FLOAT_EQ(viewport.Scale, c.Scale);
        EXPECT_FLOAT_EQ(viewport.Offset.X, c.Offset.X);
        EXPECT_FLOAT_EQ(viewport.Offset.Y, c.Offset.Y);
        // The two conversions must undo each other, or clicks would land away from what is drawn.
        // The tolerance allows for float rounding.
        Vector2 back = viewport.OutputToCanvas(viewport.CanvasToOutput({123, 456}));
        EXPECT_NEAR(back.X, 123, 1e-3);
        EXPECT_NEAR(back.Y, 456, 1e-3);
    }
}

// Anchors, pivot and position count y upwards, while the resulting rectangle counts y downwards
// from the top. ComputeRect has to flip between the two.
TEST(RectTransformTest, ComputesTheRectangleFromAnchorsPivotPositionAndSize)
{
    struct Case {
        const char* Name;
        Vector2 AnchorMin, AnchorMax, Pivot, Position, Size, Scale;
        CanvasRect Expected;
    };
    // An offset and non-square parent, so that a forgotten origin or swapped axes give a wrong
    // result. Its centre is (300, 600), so a centred 100 x 50 box starts at (250, 575), and moving
    // it up by 100 gives y = 475.
    const CanvasRect parent{100, 200, 400, 800};
    // The size is added to the span between the anchors: stretched over 400 x 800, {-20, -40}
    // leaves 380 x 760. In the scaled case the pivot is the bottom-left corner at (300, 600), so
    // 200 x 50 grows right and up from there to y = 550.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {1, 1}, {250, 575, 100, 50}},
        {"y is up", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 100}, {100, 50}, {1, 1}, {260, 475, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {1, 1}, {110, 220, 380, 760}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {5, -5}, {30, 20}, {1, 1}, {105, 205, 30, 20}},
        {"bottom-right pivot", {1, 0}, {1, 0}, {1, 0}, {0, 0}, {30, 20}, {1, 1}, {470, 980, 30, 20}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 100}, {1, 1}, {100, 900, 400, 100}},
        {"scaled about the pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 100}, {2, 0.5f},
         {300, 550, 200, 50}},
    };
    FrameLoop loop;
    World world{loop};
    world.RegisterScene("Rects", [](Scene&) {});
    world.LoadSceneAsync("Rects", LoadMode::Single);
    // Loading is asynchronous, so a frame must run before GetSceneByName can be dereferenced in
    // the loop below.
    loop.RunFrame(1.0 / 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameObject& object = world.GetSceneByName("Rects")->CreateObject(c.Name);
        auto& rect = RectTransform::Require(object);
        rect.SetAnchors(c.AnchorMin, c.AnchorMax);
        rect.SetPivot(c.Pivot);
        rect.SetAnchoredPosition(c.Position);
        rect.SetSizeDelta(c.Size);
        // Scale is set on the general transform, not through RectTransform, so this also checks
        // that ComputeRect takes it from there.
        object.GetTransform().LocalScale = {c.Scale.X, c.Scale.Y, 1};
        EXPECT_EQ(rect.ComputeRect(parent), c.Expected);
    }
}

// Sort order must win over creation order, and drawing must stay inside the canvas area of the
// output.
TEST(UiRenderingTest, CanvasesDrawInSortOrderInsideTheLetterbox)
{
    UiHarness ui({1000, 960});
    ui.AddImage("Red", {0, 0, 1080, 1920}, {1, 0, 0, 1});
    // A second canvas made later but sorted below the first one.
    GameObject& lowerRoot = ui.UiScene().CreateObject("Lower");
    // Green shares its left half with red, so the first probe below would read green if canvases
    // were drawn in the order they were made.
    lowerRoot.AddComponent<Canvas>().SetSortOrder(-1);
    ui.AddImage("Green", {0, 0, 540, 1920}, {0, 1, 0, 1}, &lowerRoot);
    GameObject& upperRoot = ui.UiScene().CreateObject("Upper");
    upperRoot.AddComponent<Canvas>().SetSortOrder(5);
    ui.AddImage("Blue", {540, 0, 540, 1920}, {0, 0, 1, 1}, &upperRoot);
    ui.Driver().Step();

    EXPECT_EQ(ui.PixelAt({100, 100}), (Rgb{255, 0, 0}));  // red covers the lower green
    EXPECT_EQ(ui.PixelAt({900, 100}), (Rgb{0, 0, 255}));  // blue covers red
    // This refers to the harness's own buffer, which a later Pixels() or PixelAt() call fills
    // again. Read what is needed before the next probe.
    PixelBuffer& pixels = ui.Pixels();
    // The canvas is 540 wide in the middle of 1000: bands of 230 on each side.
    EXPECT_EQ(testing::ToRgb(pixels.At(10, 500)), Black);
    EXPECT_EQ(testing::ToRgb(pixels.At(989, 500)), Black);
    // The canvas covers output columns 230 to 769, so 231 lies just inside its left edge.
    EXPECT_EQ(testing::ToRgb(pixels.At(231, 500)), (Rgb{255, 0, 0}));
    // An image reaching past the canvas is clipped to it.
    ui.AddImage("Wide", {-500, 0, 2080, 100}, {1, 1, 1, 1});
    ui.Driver().Step();
    // At scale 0.5 the image would start at output x = 230 - 250 = -20, so without clipping it
    // would cover column 10. Row 20 is canvas y = 40, within the image's height of 100.
    EXPECT_EQ(testing::ToRgb(ui.Pixels().At(10, 20)), Black);
}

// White over black shows the combined alpha directly: 0.5 x 0.5 x 255 is about 64 inside both
// groups and 0.5 x 255 about 128 inside one. The third image has no group and must match the
// second through its own colour alpha.
TEST(UiRenderingTest, CanvasGroupsMultiplyAlphaDownTheTree)
{
    UiHarness ui;
    GameObject& outer = ui.AddBox("Outer", {0, 0, 1080, 1920});
    outer.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    GameObject& inner = ui.AddBox("Inner", {0, 0, 1080, 1920}, &outer);
    inner.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    ui.AddImage("Quarter", {0, 0, 200, 200}, Color::White(), &inner);
    ui.AddImage("Half", {400, 0, 200, 200}, Color::White(), &outer);
    ui.AddImage("HalfColour", {800, 0, 200, 200}, {1, 1, 1, 0.5f});
    ui.Driver().Step();
    EXPECT_TRUE(Near(ui.PixelAt({100, 100}), {64, 64, 64}));
    EXPECT_TRUE(Near(ui.PixelAt({500, 100}), {128, 128, 128}));
    EXPECT_TRUE(Near(ui.PixelAt({900, 100}), {128, 128, 128}));
}

TEST(UiRenderingTest, DrawsOnlyFramesInWhichSomethingChanged)
{
    UiHarness ui;
    Image& image = ui.AddImage("Box", {0, 0, 200, 200}, Color::White());
    auto& label = ui.AddBox("Label", {0, 300, 1080, 200}).AddComponent<RichTextLabel>();
    label.SetText("あいう");
    // The first frame draws the new scene and lays out the label, so the counters are read after
    // it as the baseline.
    ui.Driver().Step();
    std::uint64_t drawn = ui.Renderer().DrawnFrames();
    std::size_t layouts = label.LayoutCount();

    ui.Driver().Step(30);
    EXPECT_EQ(ui.Renderer().DrawnFrames(), drawn) << "a still scene draws nothing";

    struct Change {
        const char* Name;
        std::function<void()> Make;
    };
    // The order matters, as each change starts from the state the one before it left. Activating
    // needs the earlier deactivation to be a change at all, and the disabled image stays hidden
    // for the tween check after the loop.
    const Change changes[] = {
        {"colour", [&] { image.SetColor({1, 0, 0, 1}); }},
        {"object deactivated", [&] { image.Object().SetActive(false); }},
        {"object activated", [&] { image.Object().SetActive(true); }},
        {"component disabled", [&] { image.SetEnabled(false); }},
        {"visible characters", [&] { label.SetVisibleCharacters(1); }},
        {"screen capture", [&] { ui.Capture().RequestCapture("ui-test-capture.png"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.Name);
        change.Make();
        // Five frames for one change: exactly one more drawn frame shows both that the change was
        // noticed and that drawing stopped again. The capture request changes nothing visible, yet
        // must cause a draw to have a frame to save.
        ui.Driver().Step(5);
        EXPECT_EQ(ui.Renderer().DrawnFrames(), drawn + 1);
        drawn = ui.Renderer().DrawnFrames();
    }
    std::filesystem::remove(std::filesystem::temp_directory_path() / "ui-test-capture.png");
    // Colour, visibility and the number of visible characters are applied when drawing, so none of
    // them may lay the text out again.
    EXPECT_EQ(label.LayoutCount(), layouts) << "nothing changed the label's layout";

    // A tween of a hidden image asks for redraws that change nothing seen:
    // nothing is drawn.
    FadeColor(image, {0, 1, 0, 1}, 0.2);
    ui.Driver().Step(20);
    EXPECT_EQ(ui.Renderer().DrawnFrames(), drawn) << "nothing visible changed";

    // A running tween draws every frame it runs, then the scene is still again.
    image.SetEnabled(true);
    FadeColor(image, {0, 0, 1, 1}, 0.5);
    ui.Driver().Step(40);
    // At 1/60 s a frame, 0.5 s lasts 30 frames, and the bound leaves one to spare. The remaining
    // steps let the tween finish before the stillness check.
    EXPECT_GE(ui.Renderer().DrawnFrames(), drawn + 29);
    drawn = ui.Renderer().DrawnFrames();
    ui.Driver().Step(10);
    EXPECT_EQ(ui.Renderer().DrawnFrames(), drawn);
}

// A click should go to the top image, or fall through to the one behind when the top image or its
// group doesn't take clicks.
TEST(UiInputTest, ClicksLandOnTheTopmostImageThatTakesThem)
{
    struct Case {
        const char* Name;
        std::function<void(Image& top, GameObject& group)> Setup;
        bool TopClicked;
    };
    // What counts differs between image and group: a fully transparent image still takes clicks,
    // but a group at alpha 0 lets them through. A group at 0.1 blocks as usual.
    const Case cases[] = {
        {"top image", [](Image&, GameObject&) {}, true},
        {"top ignores clicks", [](Image& top, GameObject&) { top.SetReceivesClicks(ClickReceiving::Ignores); }, false},
        {"top disabled", [](Image& top, GameObject&) { top.SetEnabled(false); }, false},
        {"top inactive", [](Image& top, GameObject&) { top.Object().SetActive(false); }, false},
        {"transparent image still takes clicks", [](Image& top, GameObject&) { top.SetColor(Color::Clear()); },
         true},
        {"group at alpha 0", [](Image&, GameObject& group) { group.GetComponent<CanvasGroup>()->SetAlpha(0); },
         false},
        {"group not blocking",
         [](Image&, GameObject& group) { group.GetComponent<CanvasGroup>()->SetBlocksClicks(false); }, false},
        {"group faint but visible",
         [](Image&, GameObject& group) { group.GetComponent<CanvasGroup>()->SetAlpha(0.1f); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new harness for each case keeps a disabled image or a changed group from leaking into
        // the next one.
        UiHarness ui;
        Image& bottom = ui.AddImage("Bottom", {0, 0, 1080, 1920}, Color::White());
        GameObject& group = ui.AddBox("Group", {0, 0, 1080, 1920});
        group.AddComponent<CanvasGroup>();
        Image& top = ui.AddImage("Top", {400, 800, 200, 200}, Color::Black(), &group);
        int bottomClicks = 0;
        int topClicks = 0;
        // The Disposables are declared after the harness and the counters, so the subscriptions
        // end before anything they use is destroyed.
        Disposable a = bottom.OnPointerClickAsObservable().Subscribe([&](Unit) { ++bottomClicks; });
        Disposable b = top.OnPointerClickAsObservable().Subscribe([&](Unit) { ++topClicks; });
        c.Setup(top, group);
        // Run a frame after Setup, so that the click meets the changed state.
        ui.Driver().Step();
        ui.Click({500, 900});
        // No frame runs between the click and these checks, so the click must be delivered before
        // Click returns.
        EXPECT_EQ(topClicks, c.TopClicked ? 1 : 0);
        EXPECT_EQ(bottomClicks, c.TopClicked ? 0 : 1);
        // Outside the top image the bottom one always takes it.
        ui.Click({100, 100});
        // The count carries on from the first click: 0 + 1 if the top image took that one, 1 + 1
        // if the bottom one did. The group's box covers this point too, but has no image there to
        // take the click.
        EXPECT_EQ(bottomClicks, c.TopClicked ? 1 : 2);
    }
}

// Follows the button through press, release over it, release elsewhere and disabling, checking the
// click count and the tint at its centre, (540, 960).
TEST(UiInputTest, ButtonTintsWhileHeldAndClicksOnReleaseOverIt)
{
    UiHarness ui;
    Image& image = ui.AddImage("Button", {340, 860, 400, 200}, Color::White());
    Button& button = image.Object().AddComponent<Button>();
    int clicks = 0;
    Disposable subscription = button.OnClickAsObservable().Subscribe([&](Unit) { ++clicks; });
    ui.Driver().Step();
    Rgb normal = ui.PixelAt({540, 960});
    EXPECT_EQ(normal, White);

    ui.Input().PointerDown({540, 960});
    ui.Driver().Step();
    Rgb pressed = ui.PixelAt({540, 960});
    EXPECT_TRUE(Near(pressed, {178, 178, 178})) << pressed.R;
    EXPECT_EQ(clicks, 0) << "a press is not a click";
    ui.Input().PointerUp({540, 960});
    ui.Driver().Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui.PixelAt({540, 960}), normal);

    // Released elsewhere: no click, and the tint comes back.
    ui.Input().PointerDown({540, 960});
    // The point (10, 10) is outside the button, which starts at (340, 860), so the press is
    // dropped without a click.
    ui.Input().PointerUp({10, 10});
    ui.Driver().Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ui.PixelAt({540, 960}), normal);

    button.SetInteractable(false);
    ui.Click({540, 960});
    ui.Driver().Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Near(ui.PixelAt({540, 960}), {77, 77, 77})) << "disabled tint at half alpha over black";
}

// The input system remembers the pressed object between press and release, and must let go of it
// if it is destroyed in between.
TEST(UiInputTest, APressedButtonDestroyedBeforeTheReleaseIsForgotten)
{
    UiHarness ui;
    Image& image = ui.AddImage("Button", {0, 0, 400, 400}, Color::White());
    Button& button = image.Object().AddComponent<Button>();
    bool completed = false;
    // The first callback fails the test on any click, the second records that the stream
    // completed. Both matter, since a subscriber may wait for the end of the stream.
    Disposable subscription = button.OnClickAsObservable().Subscribe(
        Observer<Unit>{[](const Unit&) { ADD_FAILURE() << "clicked a destroyed button"; }, [&] { completed = true; }});
    ui.Driver().Step();
    ui.Input().PointerDown({100, 100});
    ui.GetWorld().Destroy(image.Object());
    // After these frames the image and button references are dangling and must not be used again.
    ui.Driver().Step(2);
    EXPECT_TRUE(completed) << "the click stream completes with its button";
    ui.Input().PointerUp({100, 100});
    ui.Driver().Step();
}

TEST(UiInputTest, SdlMouseAndFingerEventsBecomeClicksInCanvasPixels)
{
    // SDL's event queue must be running before events are pushed. The inner block destroys the
    // harness before the subsystem is shut down.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    {
        // 540 x 1200: the canvas sits 120 output pixels down.
        UiHarness ui({540, 1200});
        Image& image = ui.AddImage("Target", {0, 0, 100, 100}, Color::White());
        int clicks = 0;
        Disposable subscription = image.OnPointerClickAsObservable().Subscribe([&](Unit) { ++clicks; });
        ui.Driver().Step();
        // Mouse events carry output pixels, unlike Click(), which takes canvas pixels, so this
        // path also tests the conversion.
        auto push = [](Uint32 type, int x, int y) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
            SDL_PushEvent(&event);
        };
        // Canvas (20, 20) is output (10, 130); output (10, 100) is letterbox.
        push(SDL_MOUSEBUTTONDOWN, 10, 130);
        push(SDL_MOUSEBUTTONUP, 10, 130);
        push(SDL_MOUSEBUTTONDOWN, 10, 100);
        push(SDL_MOUSEBUTTONUP, 10, 100);
        // Pushed events wait in SDL's queue until a frame reads them, so both pairs are handled in
        // this step.
        ui.Driver().Step();
        EXPECT_EQ(clicks, 1);

        // SDL gives finger positions as fractions of the window from 0 to 1, hence the divisions
        // by 540 and 1200 below.
        auto finger = [](Uint32 type, float x, float y, SDL_TouchID touch) {
            SDL_Event event{};
            event.type = type;
            event.tfinger.touchId = touch;
            event.tfinger.fingerId = 7;
            event.tfinger.x = x;
            event.tfinger.y = y;
            SDL_PushEvent(&event);
        };
        finger(SDL_FINGERDOWN, 10.0f / 540, 130.0f / 1200, 1);
        finger(SDL_FINGERUP, 10.0f / 540, 130.0f / 1200, 1);
        // A mouse's own synthetic finger events are not a second touch.
        finger(SDL_FINGERDOWN, 10.0f / 540, 130.0f / 1200, SDL_MOUSE_TOUCHID);
        finger(SDL_FINGERUP, 10.0f / 540, 130.0f / 1200, SDL_MOUSE_TOUCHID);
        ui.Driver().Step();
        // One click from the mouse and one from the real finger; counting the synthetic pair as
        // well would give 3.
        EXPECT_EQ(clicks, 2);

        // No key-up event follows, so the key stays held while its pressed state lasts for a
        // single frame.
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&key);
        ui.Driver().Step();
        EXPECT_TRUE(ui.Input().WasKeyPressed(SDLK_SPACE));
        EXPECT_TRUE(ui.Input().IsKeyHeld(SDLK_SPACE));
        ui.Driver().Step();
        EXPECT_FALSE(ui.Input().WasKeyPressed(SDLK_SPACE)) << "pressed only in the frame it went down";
        EXPECT_TRUE(ui.Input().IsKeyHeld(SDLK_SPACE));
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(UiRenderingTest, LabelDrawsItsVisibleCharactersInsideItsRectangle)
{
    UiHarness ui;
    auto& label = ui.AddBox("Label", {100, 400, 400, 400}).AddComponent<RichTextLabel>();
    label.SetFontSize(80);
    label.SetText("霧の<color=#FF0000>村</color>、夜の祭");
    ui.Driver().Step();
    // Markup tags aren't counted, and indices refer to the visible characters: index 2 is the one
    // inside the colour tag.
    ASSERT_EQ(label.CharacterCount(), 7u);
    EXPECT_EQ(label.GetCharacterColor(2), Color::FromRgba(0xFF0000FF));

    auto inkBounds = [&] { return ui.InkBounds(); };
    CanvasRect ink = inkBounds();
    EXPECT_GE(ink.X, 100);
    EXPECT_GE(ink.Y, 400);
    EXPECT_LE(ink.X + ink.Width, 500);
    EXPECT_LE(ink.Y + ink.Height, 800);
    // Five characters of 80 px fill 400 px, so seven need two lines, which take more than 2 x 80 =
    // 160 px with their spacing.
    EXPECT_GT(ink.Height, 160) << "seven characters of 80 px do not fit one 400 px line";

    label.SetVisibleCharacters(0);
    ui.Driver().Step();
    EXPECT_LE(inkBounds().Width, 0) << "nothing drawn";

    // Typing reveals characters frame by frame; the tween ends with all shown.
    label.SetCharacterColor(0, {0, 0, 1, 1});
    TypeCharacters(label, 1.0);
    // Half of the 1 s tween gives 3.5, so 3 characters; the bounds allow some frames of slack. The
    // 40 frames after that run past the end.
    ui.Driver().Step(30);
    EXPECT_GT(label.VisibleCharacters(), 2u);
    EXPECT_LT(label.VisibleCharacters(), 6u);
    ui.Driver().Step(40);
    EXPECT_EQ(label.VisibleCharacters(), 7u);
    PixelBuffer& pixels = ui.Pixels();
    bool blue = false;
    bool red = false;
    // Looks for any strongly blue or red pixel instead of probing a point, because glyph shapes
    // and their soft edges depend on the font.
    for (std::uint32_t pixel : pixels.Pixels) {
        Rgb rgb = testing::ToRgb(pixel);
        blue |= rgb.B > 200 && rgb.R < 40;
        red |= rgb.R > 200 && rgb.B < 40 && rgb.G < 40;
    }
    EXPECT_TRUE(blue) << "the first character takes its own colour";
    EXPECT_TRUE(red) << "the markup colour shows";
}

// The light's box is centred on (540, 960) and its radius is 300, so the probes sit at distances
// 0, 150 and 400, the last one beyond its reach. The grey background reads 0.25 x 255, about 64,
// wherever no light is added.
TEST(UiRenderingTest, LightAddsAGlowThatFadesWithDistance)
{
    UiHarness ui;
    ui.AddImage("Grey", {0, 0, 1080, 1920}, {0.25f, 0.25f, 0.25f, 1});
    auto& light = ui.AddBox("Light", {440, 860, 200, 200}).AddComponent<Light2D>();
    light.SetRadius(300);
    light.SetLightColor({1, 0.5f, 0, 1});
    ui.Driver().Step();
    Rgb center = ui.PixelAt({540, 960});
    Rgb halfway = ui.PixelAt({540 + 150, 960});
    Rgb outside = ui.PixelAt({540 + 400, 960});
    EXPECT_GT(center.R, 230);
    EXPECT_GT(center.R, halfway.R);
    EXPECT_GT(halfway.R, outside.R);
    EXPECT_TRUE(Near(outside, {64, 64, 64}));
    // The light colour has no blue, so an additive light leaves the background's blue exactly as
    // it was.
    EXPECT_EQ(center.B, 64) << "blue adds nothing";

    LightIntensity(light, 0, 0.2);
    ui.Driver().Step(20);
    EXPECT_TRUE(Near(ui.PixelAt({540, 960}), {64, 64, 64}));
}

TEST(UiTweenTest, HelpersStopWritingWhenTheirComponentIsDestroyed)
{
    UiHarness ui;
    GameObject& panel = ui.AddBox("Panel", {0, 0, 500, 500});
    auto& group = panel.AddComponent<CanvasGroup>();
    Image& image = ui.AddImage("Image", {0, 0, 100, 100}, Color::White(), &panel);
    auto& transform = *image.GetComponent<RectTransform>();
    auto& label = ui.AddBox("Label", {0, 0, 100, 100}, &panel).AddComponent<RichTextLabel>();
    label.SetText("あいうえお");
    // All the targets are the panel or its descendants, so destroying the panel must end the whole
    // set. The handles are kept to ask about each tween afterwards.
    TweenHandle tweens[] = {FadeAlpha(group, 0, 1),          FadeColor(image, Color::Black(), 1),
                            FadeImageAlpha(image, 0, 1),     MoveAnchored(transform, {50, 50}, 1),
                            Scale(transform, {2, 2}, 1),     TypeCharacters(label, 1),
                            TextColor(label, Color::Black(), 1)};
    ui.Driver().Step(10);
    // Shows that the tweens were really running before the destruction; otherwise the test could
    // pass without testing anything.
    EXPECT_LT(group.Alpha(), 1);
    ui.GetWorld().Destroy(panel);
    ui.Driver().Step(2);
    for (const TweenHandle& tween : tweens) {
        EXPECT_FALSE(tween.IsActive());
    }
    ui.Driver().Step(60);  // under ASan a write into the freed objects would be caught here
}

TEST(FrameCaptureTest, WritesTheFrameDrawnAfterTheRequest)
{
    UiHarness ui;
    Image& image = ui.AddImage("Box", {0, 0, 1080, 960}, {0, 1, 0, 1});
    ui.Driver().Step();
    std::filesystem::path file = ui.Capture().RequestCapture("frame-capture-test.png");
    // Removes a file left by an earlier run, so that the existence checks below speak of this
    // capture alone.
    std::filesystem::remove(file);
    // Changed in the same frame as the request: the capture shows the change.
    image.SetColor({1, 0, 0, 1});
    EXPECT_FALSE(std::filesystem::exists(file));
    ui.Driver().Step();
    ASSERT_TRUE(std::filesystem::exists(file));
    PixelBuffer picture = LoadPicture(file);
    // The picture has the output's size, not the canvas's. The image covers canvas rows 0 to 959,
    // output rows 0 to 479, so row 100 is red and row 700 is still black.
    EXPECT_EQ(picture.Size, (PixelSize{540, 960}));
    EXPECT_EQ(testing::ToRgb(picture.At(100, 100)), (Rgb{255, 0, 0}));
    EXPECT_EQ(testing::ToRgb(picture.At(100, 700)), Black);
    EXPECT_EQ(ui.Capture().PendingCount(), 0u);
    std::filesystem::remove(file);
}

// Draws one scene into both targets and compares them pixel by pixel with no tolerance.
TEST(RenderTargetTest, SoftwareWindowDrawsTheSamePixelsAsTheOffscreenTarget)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        // The scene mixes an opaque fill, half-transparent blending, text in two sizes and a
        // light, so a difference in any of these kinds of drawing would show.
        auto build = [](UiHarness& ui) {
            ui.AddImage("Background", {0, 0, 1080, 1920}, {0.2f, 0.3f, 0.4f, 1});
            ui.AddImage("Half", {100, 100, 500, 500}, {1, 0.5f, 0, 0.5f});
            auto& label = ui.AddBox("Label", {100, 700, 800, 400}).AddComponent<RichTextLabel>();
            label.SetText("<size=90>霧</size>の村の<color=#FFCC00>夜</color>");
            auto& light = ui.AddBox("Light", {500, 1400, 10, 10}).AddComponent<Light2D>();
            light.SetRadius(250);
            ui.Driver().Step();
        };
        UiHarness offscreen({540, 960});
        build(offscreen);
        UiHarness window({540, 960}, CreateRenderTarget({RenderBackend::SoftwareWindow, {540, 960}}));
        build(window);
        ASSERT_NE(window.Target().Window(), nullptr);
        // Both references stay valid together because each harness has its own pixel buffer.
        const PixelBuffer& a = window.Pixels();
        const PixelBuffer& b = offscreen.Pixels();
        ASSERT_EQ(a.Size, b.Size);
        int differing = 0;
        for (int y = 0; y < a.Size.Height; ++y) {
            for (int x = 0; x < a.Size.Width; ++x) {
                // The top byte is masked off, as it holds no red, green or blue and may differ
                // between targets.
                if ((a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF)) {
                    // All differences are counted, but only the first five are printed, so a
                    // complete mismatch doesn't flood the log.
                    if (differing++ < 5) {
                        ADD_FAILURE() << "differs at " << x << "," << y << ": " << std::hex << a.At(x, y) << " "
                                      << b.At(x, y);
                    }
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace engine
