#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "engine/render/Sprite.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness and colours

TEST(UiCompositionTest, AGroupFadesItsLayersAsOnePicture)
{
    struct Case {
        const char* Name;
        bool Composites;
        Rgb Overlap;  // where the white image covers the red one
    };
    // As one picture, opaque white hides the red before the fade, so white at 0.5 over black gives
    // 128 in each channel. Child by child, red first gives (128, 0, 0), and white at 0.5 over that
    // gives (191, 128, 128).
    const Case cases[] = {
        {"as one picture", true, {128, 128, 128}},
        {"child by child", false, {191, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UiHarness ui;
        ui.AddImage("Behind", {0, 0, 1080, 400}, {0, 1, 0, 1});
        GameObject& dialog = ui.AddBox("Dialog", {0, 0, 1080, 1920});
        auto& group = dialog.AddComponent<CanvasGroup>();
        group.SetCompositesAsOne(c.Composites);
        ui.AddImage("Red", {100, 100, 400, 400}, {1, 0, 0, 1}, &dialog);
        ui.AddImage("White", {300, 300, 400, 400}, Color::White(), &dialog);
        group.SetAlpha(0.5f);
        ui.Driver().Step();
        EXPECT_TRUE(Near(ui.PixelAt({400, 450}), c.Overlap)) << "overlap";
        EXPECT_TRUE(Near(ui.PixelAt({200, 450}), {128, 0, 0})) << "red alone over black";
        EXPECT_TRUE(Near(ui.PixelAt({200, 200}), {128, 128, 0})) << "red alone over green";
        EXPECT_TRUE(Near(ui.PixelAt({600, 600}), {128, 128, 128})) << "white alone over black";
        EXPECT_EQ(ui.PixelAt({900, 900}), Black);
        EXPECT_EQ(ui.PixelAt({900, 200}), Green) << "outside the group nothing changes";
    }
}

TEST(UiCompositionTest, NestedGroupsInsideAMaskCompose)
{
    UiHarness ui;
    GameObject& window = ui.AddBox("Window", {100, 100, 600, 600});
    window.AddComponent<RectMask>();
    GameObject& outer = ui.AddBox("Outer", {0, 0, 1080, 1920}, &window);
    outer.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    ui.AddImage("Base", {0, 0, 1080, 1920}, {1, 0, 0, 1}, &outer);
    GameObject& inner = ui.AddBox("Inner", {0, 0, 1080, 1920}, &outer);
    // Neither group calls SetCompositesAsOne, so this test relies on the default. Blending the two
    // white images separately would give (255, 191, 191) inside and (128, 96, 96) after the outer
    // fade, which the first check rejects.
    inner.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    ui.AddImage("A", {200, 200, 200, 200}, Color::White(), &inner);
    ui.AddImage("B", {300, 300, 200, 200}, Color::White(), &inner);
    ui.Driver().Step();
    // Inner: white at 0.5 over red → (255, 128, 128); outer at 0.5 over black.
    EXPECT_TRUE(Near(ui.PixelAt({350, 350}), {128, 64, 64})) << "the inner overlap is one layer";
    EXPECT_TRUE(Near(ui.PixelAt({150, 150}), {128, 0, 0}));
    EXPECT_EQ(ui.PixelAt({50, 50}), Black) << "the mask still clips";
    EXPECT_EQ(ui.PixelAt({800, 800}), Black);
}

TEST(UiCompositionTest, AGroupOverAnOpaqueBackdropDrawsAsIfComposedWhole)
{
    // A dialog's backdrop is blended straight over what lies under it, and
    // only what lies on the backdrop is composed: the pixels must be those of
    // composing the whole group, whatever the group's alpha, when only part
    // of it is drawn again, and at either output size.
    struct Case {
        const char* Name;
        CanvasRect Backdrop;
        Color BackdropColor;
        bool KeepsLittleAside;
    };
    const Case cases[] = {
        {"a backdrop over the whole group", {0, 0, 1080, 1920}, {0.02f, 0.02f, 0.05f, 1}, true},
        {"a backdrop over part of the group", {0, 0, 1080, 900}, {0.02f, 0.02f, 0.05f, 1}, false},
        {"a translucent backdrop", {0, 0, 1080, 1920}, {0.3f, 0.1f, 0.6f, 0.8f}, true},
        {"a backdrop seen through", {0, 0, 1080, 1920}, {0.3f, 0.1f, 0.6f, 0.02f}, true},
    };
    for (PixelSize size : {PixelSize{540, 960}, PixelSize{1080, 1920}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(size.Width));
            UiHarness ui(size);
            ui.AddImage("Sky", {0, 0, 1080, 1000}, {0.2f, 0.5f, 0.9f, 1});
            ui.AddImage("Ground", {0, 1000, 1080, 920}, {0.6f, 0.4f, 0.1f, 1});
            ui.AddImage("Haze", {150, 700, 600, 700}, {1, 0.9f, 0.8f, 0.45f});
            GameObject& card = ui.AddBox("Card", {0, 0, 1080, 1920});
            auto& group = card.AddComponent<CanvasGroup>();
            ui.AddImage("Backdrop", c.Backdrop, c.BackdropColor, &card);
            ui.AddImage("Rule", {280, 958, 520, 3}, {0.85f, 0.7f, 0.45f, 0.6f}, &card);
            Image& mark = ui.AddImage("Mark", {400, 700, 120, 90}, Color::White(), &card);
            auto& label = ui.AddBox("Text", {60, 500, 960, 400}, &card).AddComponent<RichTextLabel>();
            label.SetText("第一章\n\n灯りの下で");
            group.SetAlpha(0.5f);
            ui.Driver().Step();
            std::size_t canvasBytes = static_cast<std::size_t>(size.Width) * size.Height * 4;
            if (c.KeepsLittleAside) {
                EXPECT_LT(ui.Renderer().CompositeLayerBytes(), canvasBytes / 4)
                    << "only what lies on the backdrop is kept aside";
            }
            float x = 100;
            for (float alpha : {0.1f, 0.37f, 0.5f, 0.93f}) {
                SCOPED_TRACE(alpha);
                group.SetAlpha(alpha);
                ui.Driver().Step();
                // Part of the frame drawn again: the mark moves.
                x += 97;
                mark.GetComponent<RectTransform>()->SetAnchoredPosition({x, -700});
                ui.Driver().Step();
                PixelBuffer drawn = ui.Target().ReadPixels();
                ui.Renderer().SetMultipliesFades(false);
                ui.Renderer().DrawFrame();
                PixelBuffer whole = ui.Target().ReadPixels();
                ui.Renderer().SetMultipliesFades(true);
                ASSERT_TRUE(drawn.Pixels == whole.Pixels) << "differs from the group composed whole";
            }
        }
    }
}

TEST(UiCompositionTest, AGroupJustShortOfOpaqueIsDrawnAsItIsWithNothingKeptAside)
{
    UiHarness ui({1080, 1920});
    ui.AddImage("Behind", {0, 0, 1080, 1920}, {0, 1, 0, 1});
    GameObject& dialog = ui.AddBox("Dialog", {0, 0, 1080, 1920});
    dialog.AddComponent<CanvasGroup>().SetAlpha(0.999f);
    ui.AddImage("Red", {100, 100, 400, 400}, {1, 0, 0, 1}, &dialog);
    ui.AddImage("White", {300, 300, 400, 400}, Color::White(), &dialog);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({400, 400}), White);
    EXPECT_EQ(ui.PixelAt({200, 200}), Red);
    EXPECT_EQ(ui.PixelAt({900, 900}), Green);
    EXPECT_EQ(ui.Renderer().CompositeLayerBytes(), 0u);
}

// A 30 x 30 picture: a 10-pixel red border round a green centre.
struct FrameSprite {
    Sprite sprite;
    explicit FrameSprite(SDL_Renderer* renderer)
    {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_ARGB8888);
        auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                bool edge = x < 10 || x >= 20 || y < 10 || y >= 20;
                // The pitch is in bytes and a pixel takes four, so a quarter of it is the row
                // length in pixels, padding included.
                pixels[y * (surface->pitch / 4) + x] = edge ? 0xFFFF0000 : 0xFF00FF00;
            }
        }
        sprite.Texture = SDL_CreateTextureFromSurface(renderer, surface);
        sprite.Width = 30;
        sprite.Height = 30;
        sprite.IsOpaque = true;
        // The texture holds its own copy of the pixels, so the surface can go now.
        SDL_FreeSurface(surface);
    }
    ~FrameSprite() { SDL_DestroyTexture(sprite.Texture); }
};

TEST(UiImageTest, ANineSliceFrameKeepsItsCornersAndStretchesTheRest)
{
    UiHarness ui({1080, 1920});
    // Declared after the harness, so the texture is destroyed before the harness is.
    FrameSprite frame(ui.Target().Renderer());
    Image& image = ui.AddImage("Frame", {100, 100, 600, 300}, Color::White());
    image.SetSprite(&frame.sprite);
    image.SetSliceBorder({10, 10, 10, 10});
    // The 10-pixel border is drawn 20 canvas pixels wide. Plain stretching would make it 200 wide
    // and 100 high, and the point 25 pixels in would then be red.
    image.SetBorderScale(2);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({105, 105}), Red) << "corner";
    EXPECT_EQ(ui.PixelAt({400, 110}), Red) << "top edge";
    EXPECT_EQ(ui.PixelAt({695, 395}), Red) << "far corner";
    EXPECT_EQ(ui.PixelAt({125, 125}), Green) << "20 pixels in is the centre: the border did not stretch";
    EXPECT_EQ(ui.PixelAt({400, 250}), Green);

    image.SetFillsCenter(false);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({400, 250}), Black);
    EXPECT_EQ(ui.PixelAt({110, 250}), Red);

    // Turned, it keeps the same slices.
    image.SetFillsCenter(true);
    auto& transform = *image.GetComponent<RectTransform>();
    transform.SetPivot({0.5f, 0.5f});
    // The pivot is now the middle, so this position puts it at (400, 250), the centre of the old
    // rectangle. After the quarter turn the frame spans x 250 to 550 and y -50 to 550, which puts
    // (255, 545) five pixels inside its lower left corner.
    transform.SetAnchoredPosition({400, -250});
    transform.SetLocalRotation(90);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({400, 250}), Green);
    EXPECT_EQ(ui.PixelAt({255, 545}), Red) << "a corner of the turned frame";
}

TEST(UiImageTest, AdditiveAndMultiplyBlending)
{
    UiHarness ui;
    ui.AddImage("Base", {0, 0, 1080, 1920}, {0.5f, 0, 1, 1});
    Image& add = ui.AddImage("Add", {0, 0, 300, 300}, {0, 0.5f, 0, 1});
    add.SetBlendMode(BlendMode::Additive);
    // A factor of 1 leaves a channel as it is, so only blue changes here, from 255 to 128.
    Image& multiply = ui.AddImage("Multiply", {400, 0, 300, 300}, {1, 1, 0.5f, 1});
    multiply.SetBlendMode(BlendMode::Multiply);
    Image& normal = ui.AddImage("Normal", {800, 0, 200, 300}, {0, 0.5f, 0, 1});
    ui.Driver().Step();
    EXPECT_TRUE(Near(ui.PixelAt({100, 100}), {128, 128, 255})) << "additive only brightens";
    EXPECT_TRUE(Near(ui.PixelAt({500, 100}), {128, 0, 128})) << "multiply only darkens";
    EXPECT_TRUE(Near(ui.PixelAt({900, 100}), {0, 128, 0}));
    (void)normal;
}

}  // namespace
}  // namespace engine
