// The frame skin: an image that names a frame kind is drawn with the skin's
// picture for its kind, accent and state (a nine-slice frame of its
// rectangle); a state or an accent without a picture takes the normal and
// the plain one; a kind without any, or no skin, draws as before.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/render/Sprite.h"
#include "engine/ui/FrameSkin.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using testing::Rgb;

// A one-colour picture made by hand (no cache behind it).
struct SolidPicture {
    SolidPicture(SDL_Renderer* renderer, Uint32 argb)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 24, 24, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(surface, nullptr, argb);
        sprite.Texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
        sprite.Width = 24;
        sprite.Height = 24;
    }
    ~SolidPicture() { SDL_DestroyTexture(sprite.Texture); }
    SolidPicture(const SolidPicture&) = delete;
    SolidPicture& operator=(const SolidPicture&) = delete;
    FramePicture Frame() const { return {&sprite, {8, 8, 8, 8}, 1}; }
    Sprite sprite;
};

TEST(FrameSkin, AnImageIsDrawnInThePictureOfItsKindAccentAndState)
{
    testing::UiHarness ui;
    SDL_Renderer* renderer = ui.Target().Renderer();
    SolidPicture normal(renderer, 0xFFC80000u), pressed(renderer, 0xFF00C800u), accent(renderer, 0xFF0000C8u);
    GameObject& holder = ui.CanvasObject().CreateChild("Skin");
    auto& skin = holder.AddComponent<FrameSkin>();
    skin.Set(FrameKind::Button, FrameAccent::Plain, FrameState::Normal, normal.Frame());
    skin.Set(FrameKind::Button, FrameAccent::Plain, FrameState::Pressed, pressed.Frame());
    skin.Set(FrameKind::Button, FrameAccent::Accent, FrameState::Normal, accent.Frame());

    Image& image = ui.AddImage("Button", {240, 800, 600, 200}, {0.16f, 0.2f, 0.31f, 1});
    image.SetFrameKind(FrameKind::Button);
    auto& button = image.Object().AddComponent<Button>();
    Image& panel = ui.AddImage("Panel", {240, 1200, 600, 200}, {1, 1, 1, 1});
    panel.SetFrameKind(FrameKind::Panel);
    Vector2 centre{540, 900};
    struct Step {
        const char* What;
        std::function<void()> Do;
        Rgb Expected;
    };
    const Step steps[] = {
        {"plain, normal", [] {}, {200, 0, 0}},
        {"pressed", [&] { button.SetPressed(true); }, {0, 200, 0}},
        {"focused: no picture of its own, the normal one", [&] {
             button.SetPressed(false);
             button.SetFocused(true);
         }, {200, 0, 0}},
        {"a warm colour: the accent picture", [&] { image.SetColor({0.86f, 0.45f, 0.18f, 1}); }, {0, 0, 200}},
        {"pressed in the accent: no picture, the accent's normal one", [&] { button.SetPressed(true); }, {0, 0, 200}},
        {"no skin: a box of its colour, tinted by the state", [&] {
             button.SetPressed(false);
             holder.SetActive(false);
         }, {219, 115, 46}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        ui.Driver().Step();
        EXPECT_TRUE(testing::Near(ui.PixelAt(centre), step.Expected, 3))
            << ui.PixelAt(centre).R << "," << ui.PixelAt(centre).G << "," << ui.PixelAt(centre).B;
        // A kind the skin has no picture for draws as a box.
        EXPECT_EQ(ui.PixelAt({540, 1300}), testing::White);
    }
}

}  // namespace
}  // namespace engine
