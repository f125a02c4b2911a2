// Drawing only what changed gives the same picture as drawing everything.
//
// The novel screen's real views play a scripted scene on the offscreen
// software target at the canvas size and at the 540 x 960 window (where
// every picture is drawn at another size than its own): a line types, a
// portrait hops and cross-fades to another under a typing line (drawn
// stretched and translucent, cut by the typing's regions), the stage fades through black while the background
// changes, a dialog fades in over everything and out again, a glow
// flares; a fade that turns at black and at clear runs over a typing line
// with a portrait moving under it. The renderer under test only ever draws
// what its frames draw, so its damage and its fade layer carry over from
// frame to frame for the whole scene; after every frame its picture is
// compared, pixel for pixel, with the whole frame drawn by a fresh renderer
// that has never drawn before.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/ui/UiTweens.h"
#include "novel/NovelBenchmarkScenes.h"
#include "novel/view/NovelStageHarness.h"

namespace {

using namespace engine;
using namespace oboro;

struct Size {
    const char* Name;
    PixelSize Pixels;
};

class DirtyRegionsTest : public ::testing::TestWithParam<Size>, public NovelStageHarness {
protected:
    DirtyRegionsTest()
        : NovelStageHarness(GetParam().Pixels)
    {
        PutUpBenchmarkStage(views, sprites, templates);
        Step(3);
    }

    // The whole frame drawn by a renderer with no past: no previous list,
    // no fade layer, no stretched copies. It draws on the same target (the
    // textures belong to its renderer), over a picture it must reproduce
    // exactly, and on a loop of its own, so it never draws in the frames.
    void DrawFreshFrame()
    {
        FrameLoop unused;
        UiRenderer fresh(unused, harness.Target(), harness.Fonts());
        fresh.DrawFrame();
    }

    // Steps frames; after each, the picture drawn so far must equal the
    // whole frame drawn afresh.
    void Step(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            std::uint64_t drawnBefore = harness.Renderer().DrawnFrames();
            harness.Driver().Step();
            ++frame;
            regions.clear();
            if (harness.Renderer().DrawnFrames() > drawnBefore) {
                ++(harness.Renderer().LastFrameWasFull() ? fullFrames : partialFrames);
                regions = harness.Renderer().DrawnRegions();
                fadeFrames += harness.Renderer().LastFrameWasFade() ? 1 : 0;
            }
            ASSERT_TRUE(harness.Target().ReadPixels(drawn));
            DrawFreshFrame();
            ASSERT_TRUE(harness.Target().ReadPixels(whole));
            ASSERT_EQ(drawn.Size, whole.Size);
            for (int y = 0; y < drawn.Size.Height; ++y) {
                for (int x = 0; x < drawn.Size.Width; ++x) {
                    ASSERT_EQ(drawn.At(x, y), whole.At(x, y))
                        << "frame " << frame << " (" << step << "): pixel " << x << "," << y
                        << " differs from the fresh full redraw";
                }
            }
        }
    }

    // The drawn regions of the last frame in canvas pixels lie inside `area`.
    bool DrewOnlyInside(CanvasRect area)
    {
        CanvasViewport viewport = harness.Target().Viewport();
        Vector2 topLeft = viewport.CanvasToOutput({area.X, area.Y});
        Vector2 bottomRight = viewport.CanvasToOutput({area.X + area.Width, area.Y + area.Height});
        for (const SDL_Rect& region : regions) {
            if (region.x < topLeft.X - 1 || region.y < topLeft.Y - 1 || region.x + region.w > bottomRight.X + 1 ||
                region.y + region.h > bottomRight.Y + 1) {
                return false;
            }
        }
        return true;
    }

    LogCapture quiet;
    PixelBuffer drawn;
    PixelBuffer whole;
    int frame = 0;
    int partialFrames = 0;
    int fullFrames = 0;
    // Frames drawn from the layer under a fading cover.
    int fadeFrames = 0;
    // What the last stepped frame drew.
    std::vector<SDL_Rect> regions;
    std::string step;
};

TEST_P(DirtyRegionsTest, EveryFrameOfAScriptedSceneEqualsTheFullRedraw)
{
    step = "typing";
    views.Display->SetText("霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。", false, false, 0.05f)
        .Forget();
    Step(2);
    int partialBefore = partialFrames;
    int fullBefore = fullFrames;
    for (int i = 0; i < 30; ++i) {
        Step(1);
        // The line, its window and the half line of room round the text.
        EXPECT_TRUE(DrewOnlyInside({0, 1250, 1080, 560})) << "typing frame " << i << " drew outside the text window";
    }
    EXPECT_EQ(fullFrames, fullBefore) << "typing draws only the text window";
    EXPECT_GE(partialFrames - partialBefore, 9) << "a character appears every third frame";
    Step(90);  // The line complete, the waiting mark up.

    step = "portrait hop";
    auto& portrait = *views.Character->character->GetComponent<RectTransform>();
    MoveAnchored(portrait, {-200, 0}, 0.1).SetLoops(2, LoopType::Yoyo);
    fullBefore = fullFrames;
    Step(15);
    EXPECT_EQ(fullFrames, fullBefore) << "a hop draws the portrait's old and new places only";

    step = "the portrait cross-fading to another while a line types over it";
    views.Display->SetText("灯が揺れて、影がふたつに分かれた。", false, false, 0.03f).Forget();
    views.Character->SetCharacter("Characters/Mio_Sad", 0.1f, 0.1f);
    Step(24);
    views.Character->SetCharacter("Characters/Mio_Normal", 0.1f, 0.1f);
    Step(24);

    step = "fade through black with a background change";
    views.Display->SetBackground(&templates.Load("Backgrounds/Storehouse"), 0.25f, 0.25f).Forget();
    Step(40);

    step = "dialog fading in and out over everything";
    GameObject& dialog = harness.AddBox("Dialog", {140, 500, 800, 700});
    dialog.AddComponent<Canvas>().SetSortOrder(100);
    auto& group = dialog.AddComponent<CanvasGroup>();
    group.SetAlpha(0);
    GameObject& panel = harness.AddBox("Panel", {140, 500, 800, 700}, &dialog);
    panel.AddComponent<Image>().SetColor({0.1f, 0.1f, 0.2f, 0.9f});
    GameObject& message = harness.AddBox("Message", {180, 560, 720, 200}, &dialog);
    message.AddComponent<RichTextLabel>().SetText("セーブしました。");
    FadeAlpha(group, 1, 0.15);
    fullBefore = fullFrames;
    Step(6);
    // The offscreen pictures freed halfway (as after a screen goes): made
    // again for the next frame.
    harness.Renderer().ReleaseOffscreenPictures();
    Step(6);
    FadeAlpha(group, 0, 0.15);
    Step(12);
    harness.GetWorld().Destroy(dialog);
    Step(2);
    EXPECT_EQ(fullFrames, fullBefore) << "the dialog draws its own rectangle only";

    step = "a glow flaring";
    GameObject& lamp = harness.AddBox("Lamp", {700, 300, 100, 100});
    auto& glow = lamp.AddComponent<Light2D>();
    glow.SetRadius(150);
    LightIntensity(glow, 1.8f, 0.1).SetLoops(2, LoopType::Yoyo);
    fullBefore = fullFrames;
    Step(15);
    EXPECT_EQ(fullFrames, fullBefore) << "the glow draws its own square only";

    step = "a portrait turning";
    Rotate(portrait, 10, 0.1).SetLoops(2, LoopType::Yoyo);
    Step(15);

    step = "the character leaves";
    views.Character->DisableCharacter();
    Step(3);

}

TEST_P(DirtyRegionsTest, AFadeOverTypingAndAMovingPortraitIsDrawnFromItsLayerAndEqualsTheFullRedraw)
{
    Image& cover = *views.Display->backgroundImage;
    auto& portrait = *views.Character->character->GetComponent<RectTransform>();
    PixelSize output = harness.Target().OutputSize();
    std::size_t layerBytes = static_cast<std::size_t>(output.Width) * static_cast<std::size_t>(output.Height) * 4;
    views.Display->SetText(oboro::BenchmarkLine(), false, false, 0.02f).Forget();
    Step(2);

    step = "a fade starting and running, the line typing over it, the portrait hopping under it";
    MoveAnchored(portrait, {-120, -80}, 0.2).SetLoops(4, LoopType::Yoyo);
    // Through black and back twice: it turns at black and at clear.
    FadeColor(cover, Color::Black(), 0.2).SetLoops(4, LoopType::Yoyo).SetEase(Ease::Linear);
    int fullBefore = fullFrames;
    int fadesBefore = fadeFrames;
    // The layer's memory is made off the frame thread while the first frame
    // is drawn whole, and taken at the start of the second.
    for (int i = 0; i < 48; ++i) {
        Step(1);
        EXPECT_EQ(harness.Renderer().FadeLayerBytes(), i == 0 ? 0 : layerBytes) << "fade frame " << i;
    }
    EXPECT_EQ(fullFrames, fullBefore + 1) << "a fade draws from its layer from its second frame on";
    EXPECT_GE(fadeFrames - fadesBefore, 44) << "every frame in which the cover changes is drawn from the layer";
    fullBefore = fullFrames;

    step = "the cover resting half dark while the portrait moves under it, then fading on";
    cover.SetColor({0, 0, 0, 0.5f});
    Step(1);
    MoveAnchored(portrait, {-260, -80}, 0.1);
    Step(8);
    FadeColor(cover, Color::Black(), 0.1).SetEase(Ease::Linear);
    Step(8);
    EXPECT_EQ(fullFrames, fullBefore);

    step = "a background change under the fade";
    views.Display->SetBackground(&templates.Load("Backgrounds/Storehouse"), 0.15f, 0.15f).Forget();
    Step(24);
    EXPECT_EQ(fullFrames, fullBefore);

    step = "the fade over: the layer is freed without drawing the frame again";
    cover.SetColor({0, 0, 0, 0});
    Step(40);
    EXPECT_EQ(harness.Renderer().FadeLayerBytes(), 0u) << "the layer outlives its fade by half a second at most";
    EXPECT_EQ(fullFrames, fullBefore);
    MoveAnchored(portrait, {-200, -80}, 0.1);
    Step(8);
}

TEST_P(DirtyRegionsTest, AFadeAndTranslucentBoxesBlendExactlyAsSdlsBlendedRectangles)
{
    // The cover darkens what is under it, and translucent plain boxes (the
    // text window, a coloured panel) are blended into the pixels directly:
    // the same pixels as SDL's blended rectangles.
    views.Display->SetText("灯", false, false, 0).Forget();
    GameObject& box = harness.AddBox("Panel", {100, 300, 700, 500});
    box.AddComponent<Canvas>().SetSortOrder(100);
    Image& panel = box.AddComponent<Image>();
    Step(2);
    Image& cover = *views.Display->backgroundImage;
    for (float alpha : {0.1f, 0.37f, 0.5f, 0.93f, 1.0f}) {
        SCOPED_TRACE(alpha);
        cover.SetColor({0, 0, 0, alpha});
        panel.SetColor({0.9f, 0.45f, 0.13f, 1.0f - alpha * 0.8f});
        Step(1);
        harness.Renderer().SetMultipliesFades(false);
        harness.Renderer().DrawFrame();
        PixelBuffer blended;
        ASSERT_TRUE(harness.Target().ReadPixels(blended));
        harness.Renderer().SetMultipliesFades(true);
        ASSERT_TRUE(blended.Pixels == drawn.Pixels) << "the darkened picture differs from the blended one";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DirtyRegionsTest,
                         ::testing::Values(Size{"Canvas", {1080, 1920}}, Size{"Window", {540, 960}}),
                         [](const ::testing::TestParamInfo<Size>& info) { return info.param.Name; });

}  // namespace
