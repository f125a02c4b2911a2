// The demo scene end to end, rendered headless inside the test. (The program
// itself opens the title now; tests/TitleWindow_test.cpp runs it in a window.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo/DemoScene.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/RichTextLabel.h"

namespace {

using namespace engine;
using namespace oboro::demo;

struct Rgb {
    int R, G, B;
};
// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, ignoring the top byte:
// 0xFF336699 gives 51, 102, 153.
Rgb ToRgb(std::uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// Reads a 540 x 960 picture of the canvas (half scale) in canvas pixels.
class Picture {
public:
    explicit Picture(PixelBuffer pixels)
        : _pixels(std::move(pixels))
    {
    }
    const PixelBuffer& Pixels() const { return _pixels; }
    // Scales, then truncates to a pixel: in a 540 wide picture canvas point (101, 51) reads pixel
    // (50, 25).
    Rgb At(Vector2 canvas) const
    {
        return ToRgb(_pixels.At(static_cast<int>(canvas.X * Scale()), static_cast<int>(canvas.Y * Scale())));
    }
    // Derived from the width alone and used for both axes, so the picture must keep the canvas's
    // proportions.
    float Scale() const { return static_cast<float>(_pixels.Size.Width) / 1080; }
    // Pixels inside the rectangle for which the predicate holds.
    template <class Predicate>
    int Count(CanvasRect rect, Predicate predicate) const
    {
        int count = 0;
        // Both ends are truncated after scaling and the far end is left out, so adjoining
        // rectangles share no pixels. At half scale a strip with Y 100 and Height 2 covers row 50
        // only.
        for (int y = static_cast<int>(rect.Y * Scale()); y < static_cast<int>((rect.Y + rect.Height) * Scale()); ++y) {
            for (int x = static_cast<int>(rect.X * Scale()); x < static_cast<int>((rect.X + rect.Width) * Scale());
                 ++x) {
                count += predicate(ToRgb(_pixels.At(x, y))) ? 1 : 0;
            }
        }
        return count;
    }

private:
    PixelBuffer _pixels;
};

// The sum can reach 765, so this takes near-white ink and leaves out the fainter edges of glyphs:
// a grey of 214 sums to 642 and counts, 213 sums to 639 and does not.
bool IsTextWhite(Rgb c) { return c.R + c.G + c.B > 640; }
bool IsLanternOrange(Rgb c) { return c.R > 220 && c.G > 140 && c.G < 210 && c.B < 110; }
// The upper bound on R keeps pure white text out of the blue count.
bool IsSkyBlue(Rgb c) { return c.B > 220 && c.G > 180 && c.R > 120 && c.R < 190; }

// A point of the button clear of its label.
constexpr Vector2 ButtonCorner{ButtonRect.X + 30, ButtonRect.Y + 30};
constexpr Vector2 ButtonCenter{ButtonRect.X + ButtonRect.Width / 2, ButtonRect.Y + ButtonRect.Height / 2};

bool Near(Rgb a, Color b, int tolerance = 4)
{
    // Turns a 0 to 1 channel into the nearest byte: 0.5 gives 127.5 + 0.5, truncated to 128. Alpha
    // plays no part in the comparison.
    auto byte = [](float v) { return static_cast<int>(v * 255 + 0.5f); };
    return std::abs(a.R - byte(b.R)) <= tolerance && std::abs(a.G - byte(b.G)) <= tolerance &&
           std::abs(a.B - byte(b.B)) <= tolerance;
}

// Text where the layout says: bright ink in the title and the paragraph,
// the paragraph's two markup colours, and none in the panel below the text.
void ExpectDemoText(const Picture& picture)
{
    EXPECT_GT(picture.Count(TitleRect, IsTextWhite), 400) << "the title";
    CanvasRect firstLines{BodyRect.X, BodyRect.Y, BodyRect.Width, 200};
    EXPECT_GT(picture.Count(firstLines, IsTextWhite), 1000) << "the paragraph's first lines";
    EXPECT_GT(picture.Count(firstLines, IsLanternOrange), 20) << "the orange character";
    EXPECT_GT(picture.Count(BodyRect, IsSkyBlue), 100) << "the blue line";
    // The height is worked out so that the rectangle ends 10 canvas pixels above the panel's lower
    // edge, which keeps the edge itself out of the count.
    CanvasRect belowText{PanelRect.X, BodyRect.Y + 400, PanelRect.Width, PanelRect.Y + PanelRect.Height - BodyRect.Y - 410};
    EXPECT_EQ(picture.Count(belowText, IsTextWhite), 0) << "nothing under the text";
    // The paragraph wraps: its ink falls into separate bands, one per line
    // (three white lines and the blue one).
    int bands = 0;
    bool inBand = false;
    // Two canvas pixels are one picture row at half scale, so each row is looked at once.
    for (float y = BodyRect.Y; y < BodyRect.Y + BodyRect.Height; y += 2) {
        bool ink = picture.Count({BodyRect.X, y, BodyRect.Width, 2},
                                 [](Rgb c) { return IsTextWhite(c) || IsSkyBlue(c); }) > 0;
        // Counts only the change from a blank row to an inked one: blank, ink, ink, blank, ink
        // makes two bands. Lines count separately only while a blank row lies between them.
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    EXPECT_EQ(bands, 4) << "four lines";
}

class DemoHeadlessTest : public ::testing::Test {
protected:
    DemoHeadlessTest()
    {
        const char* arguments[] = {"oboro", "--headless", "--data-dir", _data.Path().c_str()};
        _application = std::make_unique<Application>(ApplicationOptions::Parse(4, arguments, OBORO_RESOURCE_DIR));
        RegisterScenes(*_application);
        _application->LoadFirstScene(DemoSceneName);
        _application->StepFrames(3);
        // The lantern's picture comes from the decode worker, which a busy
        // machine may not have finished yet: until then the frame leaves it
        // out. Take every decode, then draw the frame that shows them.
        _application->Sprites().FinishDecodes();
        _application->StepFrames(1);
    }
    InputSystem& Input() { return _application->Input(); }
    Picture Frame() { return Picture(_application->Target().ReadPixels()); }
    RichTextLabel& CountLabel()
    {
        Scene* scene = _application->GetWorld().GetSceneByName(DemoSceneName);
        return *scene->RootObjects()[1]->Find("Count")->GetComponent<RichTextLabel>();
    }

    // Declared before the application so that it exists when the constructor passes its path, and
    // is destroyed after the application that was given the folder.
    TemporaryFolder _data;
    std::unique_ptr<Application> _application;
};

TEST_F(DemoHeadlessTest, DrawsTheTextAndTheButtonThenStaysStill)
{
    Picture picture = Frame();
    EXPECT_EQ(picture.Pixels().Size, (PixelSize{540, 960}));
    ExpectDemoText(picture);
    EXPECT_TRUE(Near(picture.At(ButtonCorner), ButtonColor));
    EXPECT_GT(picture.Count(ItemRect, IsLanternOrange), 500) << "the lantern and its glow";

    // DrawnFrames counts frames really drawn, not frames stepped, so an unchanged number after 120
    // steps shows that an idle scene costs no drawing.
    std::uint64_t drawn = _application->Renderer().DrawnFrames();
    _application->StepFrames(120);
    EXPECT_EQ(_application->Renderer().DrawnFrames(), drawn) << "two seconds untouched draw nothing";
}

TEST_F(DemoHeadlessTest, AClickTintsTheButtonCountsPlaysAndAnimates)
{
    Input().PointerDown(ButtonCenter);
    _application->StepFrames(1);
    Rgb pressed = Frame().At(ButtonCorner);
    // While held, the button shows its colour at 70 percent; the release below must bring the full
    // colour back.
    EXPECT_TRUE(Near(pressed, ButtonColor * 0.7f)) << pressed.R << " " << pressed.G << " " << pressed.B;
    EXPECT_NE(CountLabel().Text(), CountText(1)) << "no click before the release";

    Input().PointerUp(ButtonCenter);
    _application->StepFrames(1);
    EXPECT_EQ(CountLabel().Text(), CountText(1));
    bool playing = false;
    for (const SoundState& sound : _application->Audio().Playing()) {
        // Gathers over all playing sounds, since others may be playing beside the click.
        playing |= sound.Key == "SE/ClickYes";
    }
    EXPECT_TRUE(playing) << "the click sound plays";
    // Few enough frames that the lantern is still enlarged, yet enough for the button's tint to
    // have returned.
    _application->StepFrames(5);
    Picture animating = Frame();
    EXPECT_TRUE(Near(animating.At(ButtonCorner), ButtonColor)) << "the tint is back";
    Scene* scene = _application->GetWorld().GetSceneByName(DemoSceneName);
    GameObject* lantern = scene->RootObjects()[1]->Find("Item/ItemOborobi");
    ASSERT_NE(lantern, nullptr);
    EXPECT_GT(lantern->GetTransform().LocalScale.X, 1.05f) << "the lantern pops";

    // Lets the tweens run out before the drawn count is taken; a count taken earlier would include
    // their frames.
    _application->StepFrames(60);
    EXPECT_FLOAT_EQ(lantern->GetTransform().LocalScale.X, 1);
    std::uint64_t drawn = _application->Renderer().DrawnFrames();
    _application->StepFrames(60);
    EXPECT_EQ(_application->Renderer().DrawnFrames(), drawn) << "still again once the tweens end";

    // Press and release both arrive before the next frame is stepped, and each such pair must
    // still count as one click: 1 from before plus 4 makes 5.
    for (int i = 0; i < 4; ++i) {
        Input().PointerDown(ButtonCenter);
        Input().PointerUp(ButtonCenter);
        _application->StepFrames(2);
    }
    EXPECT_EQ(CountLabel().Text(), CountText(5));
}

}  // namespace
