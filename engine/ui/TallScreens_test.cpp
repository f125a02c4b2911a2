// Screens taller than 9:16: the canvas keeps its layout and the screen
// shows more of it above and below. What covers the whole canvas fills the
// screen (a box grows, a picture is magnified keeping its proportions), the
// controls stay where the layout puts them, a banner pinned to the bottom
// sits in the band, and a tap in a band reaches what is drawn there. A
// table of aspect ratios, phones and a desktop window made taller or wider.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Picking.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using testing::Blue;
using testing::Green;
using testing::Red;
using testing::Rgb;

struct Screen {
    const char* Name;
    PixelSize Size;
    float Bleed;  // canvas pixels shown above (and below) the canvas
};

constexpr Screen Screens[] = {
    {"9:16 canvas", {1080, 1920}, 0},
    {"9:16 window", {540, 960}, 0},
    {"20:9 phone", {1080, 2400}, 240},
    {"19.5:9 phone", {1080, 2340}, 210},
    {"390 x 844 at 3x", {1170, 2532}, (2532.0f * 1080 / 1170 - 1920) / 2},
    {"360 x 800", {360, 800}, 240},
    {"window taller than 9:21", {540, 1400}, CanvasViewport::MaxBleed},
    {"wide window", {1600, 900}, 0},
};

TEST(TallScreens, TheCanvasFillsTheScreenAndTheControlsKeepToIt)
{
    for (const Screen& screen : Screens) {
        SCOPED_TRACE(screen.Name);
        CanvasViewport viewport = CanvasViewport::Fit(screen.Size);
        EXPECT_NEAR(viewport.Bleed, screen.Bleed, 0.5f);

        testing::UiHarness ui(screen.Size);
        GameObject& root = ui.CanvasObject();
        GameObject& backdropObject = root.CreateChild("Backdrop");
        RectTransform::Require(backdropObject).Stretch();
        auto& backdrop = backdropObject.AddComponent<Image>();
        backdrop.SetColor({1, 0, 0, 1});
        Image& button = ui.AddImage("Button", {440, 900, 200, 120}, {0, 0, 1, 1});
        GameObject& bannerObject = root.CreateChild("Banner");
        auto& banner = RectTransform::Require(bannerObject);
        banner.SetAnchors({0, 0}, {1, 0});
        banner.SetPivot({0.5f, 0});
        banner.SetSizeDelta({0, 168});
        banner.SetPinnedToBottom(true);
        bannerObject.AddComponent<Image>().SetColor({0, 1, 0, 1});
        // A window above the canvas's banner strip, which the banner leaves
        // on a tall screen: it grows down to the banner.
        Image& window = ui.AddImage("Window", {0, 1300, 1080, 452}, {1, 1, 1, 1});
        RectTransform::Require(window.Object()).SetGrowsIntoBottomBand(true);
        ui.Driver().Step();

        // The control sits where the layout puts it on the canvas.
        EXPECT_EQ(ui.PixelAt({540, 960}), Blue);
        PixelBuffer& pixels = ui.Pixels();
        int middle = screen.Size.Width / 2;
        int top = viewport.Top();
        int bottom = viewport.Bottom() - 1;
        // The backdrop reaches the top of what the screen shows, the banner
        // its bottom; beyond 9:21 the rest stays black.
        EXPECT_EQ(testing::ToRgb(pixels.At(middle, top)), Red) << "row " << top;
        EXPECT_EQ(testing::ToRgb(pixels.At(middle, bottom)), Green) << "row " << bottom;
        if (top > 0) {
            EXPECT_EQ(testing::ToRgb(pixels.At(middle, top - 1)), testing::Black);
        }
        if (screen.Bleed > 0) {
            EXPECT_EQ(top, std::max(0, static_cast<int>(std::lround(viewport.Offset.Y - screen.Bleed * viewport.Scale))));
            // The bottom strip of the canvas itself is no longer the
            // banner's: the window reaches down to the banner.
            EXPECT_EQ(ui.PixelAt({540, 1920 - 10}), testing::White);
            EXPECT_EQ(ui.PixelAt({540, 1920 + viewport.Bleed - 168 - 4}), testing::White);
            EXPECT_EQ(ui.PixelAt({540, 1920 + viewport.Bleed - 168 + 4}), Green);
        }
        // A tap in the top band reaches the backdrop drawn there.
        Vector2 band = viewport.OutputToCanvas({static_cast<float>(middle), static_cast<float>(top)});
        EXPECT_EQ(PickClickTarget(band, viewport.Bleed), &backdrop);
        EXPECT_EQ(PickClickTarget({540, 960}, viewport.Bleed), &button);

        // A picture over the whole canvas covers the screen, magnified
        // about the centre, its proportions kept (cut at the sides).
        UiFrame picture = UiFrame::Root(viewport.Bleed).Drawn(true);
        Vector2 topLeft = picture.LocalToCanvas.Apply({0, 0});
        Vector2 bottomRight = picture.LocalToCanvas.Apply(picture.Size);
        EXPECT_NEAR(topLeft.Y, -viewport.Bleed, 0.01f);
        EXPECT_NEAR(bottomRight.Y, 1920 + viewport.Bleed, 0.01f);
        EXPECT_NEAR((bottomRight.X - topLeft.X) / (bottomRight.Y - topLeft.Y), 1080.0f / 1920.0f, 1e-4f);
        EXPECT_LE(topLeft.X, 0.01f);
    }
}

// The band follows a window as it is resized: made taller, the same
// objects fill it, with nothing laid out again.
TEST(TallScreens, AWindowMadeTallerIsFilledWithoutLayingOutAgain)
{
    testing::UiHarness ui({540, 960});
    GameObject& backdropObject = ui.CanvasObject().CreateChild("Backdrop");
    RectTransform::Require(backdropObject).Stretch();
    backdropObject.AddComponent<Image>().SetColor({1, 0, 0, 1});
    ui.Driver().Step();
    CanvasViewport normal = ui.Target().Viewport();
    EXPECT_EQ(normal.Bleed, 0);
    CanvasViewport taller = CanvasViewport::Fit({540, 1200});
    EXPECT_NEAR(taller.Bleed, 240, 0.01f);
    UiFrame drawn = RectTransform::Require(backdropObject).ComputeFrame(UiFrame::Root(taller.Bleed)).Drawn(false);
    EXPECT_NEAR(drawn.Bounds().Y, -240, 0.01f);
    EXPECT_NEAR(drawn.Bounds().Height, 2400, 0.01f);
}

}  // namespace
}  // namespace engine
