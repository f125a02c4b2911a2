#include "engine/render/SoftwareBlend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

// A software renderer drawing on a surface of the given format, filled
// with noise; and a streaming picture of noise, alpha included.
struct Scene {
    SDL_Surface* Surface = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Picture = nullptr;

    Scene(Uint32 format, int width, int height, int pictureWidth, int pictureHeight, std::uint32_t seed)
    {
        Surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
        Renderer = SDL_CreateSoftwareRenderer(Surface);
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(Surface->pixels) + y * Surface->pitch);
            for (int x = 0; x < width; ++x) {
                row[x] = format == SDL_PIXELFORMAT_RGB888 ? random() & 0xFFFFFF : random();
            }
        }
        Picture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth,
                                    pictureHeight);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pictureWidth) * pictureHeight);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Some fully opaque and fully clear pixels, as pictures have.
            std::uint32_t pixel = random();
            switch (i % 5) {
            case 0: pixel |= 0xFF000000u; break;
            case 1: pixel &= 0x00FFFFFFu; break;
            default: break;
            }
            pixels[i] = pixel;
        }
        SDL_UpdateTexture(Picture, nullptr, pixels.data(), pictureWidth * 4);
        SDL_SetTextureBlendMode(Picture, SDL_BLENDMODE_BLEND);
    }
    ~Scene()
    {
        SDL_DestroyTexture(Picture);
        SDL_DestroyRenderer(Renderer);
        SDL_FreeSurface(Surface);
    }
    std::vector<std::uint32_t> Pixels() const
    {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Surface->w) * Surface->h);
        for (int y = 0; y < Surface->h; ++y) {
            std::memcpy(pixels.data() + static_cast<std::size_t>(y) * Surface->w,
                        static_cast<std::uint8_t*>(Surface->pixels) + y * Surface->pitch, Surface->w * 4u);
        }
        return pixels;
    }
};

struct Case {
    std::string Name;
    Uint32 Format;
    SDL_Rect From;
    SDL_Rect To;
    Tint Tinted;
};

TEST(SoftwareBlend, DrawsWhatSdlsSoftwareRendererDraws)
{
    SDL_Init(0);
    const Case cases[] = {
        {"alpha only, unscaled", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {5, 7, 40, 30}, {255, 255, 255, 128}},
        {"part of the picture, alpha", SDL_PIXELFORMAT_ARGB8888, {3, 4, 21, 17}, {11, 2, 21, 17}, {255, 255, 255, 1}},
        {"colour tint, opaque", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {1, 1, 40, 30}, {200, 90, 17, 255}},
        {"colour and alpha tint", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {0, 0, 40, 30}, {10, 250, 128, 77}},
        {"one and a half times", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {3, 5, 60, 45}, {255, 255, 255, 255}},
        {"one and a half times, fading", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {3, 5, 60, 45}, {255, 255, 255, 190}},
        {"odd stretch, tinted", SDL_PIXELFORMAT_ARGB8888, {2, 1, 37, 29}, {4, 0, 71, 53}, {99, 255, 3, 200}},
        {"shrunk", SDL_PIXELFORMAT_ARGB8888, {0, 0, 40, 30}, {8, 9, 27, 19}, {255, 255, 255, 64}},
        {"window surface (XRGB), fading", SDL_PIXELFORMAT_RGB888, {0, 0, 40, 30}, {5, 7, 40, 30}, {255, 255, 255, 128}},
        {"window surface, stretched and tinted", SDL_PIXELFORMAT_RGB888, {0, 0, 40, 30}, {2, 3, 61, 44}, {40, 80, 160, 220}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        Scene sdl(test.Format, 80, 64, 40, 30, 7);
        Scene ours(test.Format, 80, 64, 40, 30, 7);
        SDL_SetTextureColorMod(sdl.Picture, test.Tinted.R, test.Tinted.G, test.Tinted.B);
        SDL_SetTextureAlphaMod(sdl.Picture, test.Tinted.A);
        ASSERT_EQ(SDL_RenderCopy(sdl.Renderer, sdl.Picture, &test.From, &test.To), 0);
        SDL_RenderFlush(sdl.Renderer);

        std::optional<PixelRows> target = SurfaceRows(ours.Surface);
        std::optional<PixelRows> source = TextureRows(ours.Picture);
        ASSERT_TRUE(target && source);
        std::vector<std::uint32_t> scratch;
        BlendPicture(*target, {0, 0, 80, 64}, *source, test.From, test.To, test.Tinted, scratch);
        std::vector<std::uint32_t> expected = sdl.Pixels();
        std::vector<std::uint32_t> actual = ours.Pixels();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            differing += expected[i] != actual[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(SoftwareBlend, ACutPictureDrawsThePixelsOfTheWholeOneInsideTheCut)
{
    // Stretched pictures cut by the clip: each cut draws exactly the whole
    // picture's pixels within it and nothing outside, so drawing a frame in
    // parts gives the frame drawn whole.
    const SDL_Rect from{0, 0, 40, 30};
    const SDL_Rect to{-7, 3, 73, 55};
    const Tint tint{255, 200, 255, 150};
    Scene whole(SDL_PIXELFORMAT_ARGB8888, 80, 64, 40, 30, 11);
    std::vector<std::uint32_t> scratch;
    BlendPicture(*SurfaceRows(whole.Surface), {0, 0, 80, 64}, *TextureRows(whole.Picture), from, to, tint, scratch);
    std::vector<std::uint32_t> expected = whole.Pixels();

    Scene parts(SDL_PIXELFORMAT_ARGB8888, 80, 64, 40, 30, 11);
    std::vector<std::uint32_t> before = parts.Pixels();
    const SDL_Rect cuts[] = {{0, 0, 80, 20}, {0, 20, 33, 44}, {33, 20, 13, 1}, {33, 21, 47, 43}};
    for (const SDL_Rect& cut : cuts) {
        BlendPicture(*SurfaceRows(parts.Surface), cut, *TextureRows(parts.Picture), from, to, tint, scratch);
    }
    // One region not drawn at all keeps its pixels.
    std::vector<std::uint32_t> actual = parts.Pixels();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 80; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * 80 + x;
            bool drawn = !(y == 20 && x >= 46);
            ASSERT_EQ(actual[i], drawn ? expected[i] : before[i]) << "at " << x << ", " << y;
        }
    }
}

TEST(SoftwareBlend, ARowBlendedOverWhatWasUnderItIsSdlsBlendOfAnOpaqueLayer)
{
    // What a fading group does: its contents drawn on the canvas, then
    // blended at the group's alpha over what was there before, as SDL blends
    // an opaque layer holding the same pixels.
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        for (std::uint8_t alpha : {std::uint8_t{1}, std::uint8_t{100}, std::uint8_t{254}}) {
            Scene sdl(format, 37, 5, 37, 5, 3);
            std::vector<std::uint32_t> under = sdl.Pixels();
            std::vector<std::uint32_t> over(under.size());
            std::mt19937 random(5);
            for (std::uint32_t& pixel : over) {
                pixel = random() | 0xFF000000u;
            }
            SDL_Texture* layer = SDL_CreateTexture(sdl.Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 37, 5);
            SDL_UpdateTexture(layer, nullptr, over.data(), 37 * 4);
            SDL_SetTextureBlendMode(layer, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(layer, alpha);
            SDL_RenderCopy(sdl.Renderer, layer, nullptr, nullptr);
            SDL_RenderFlush(sdl.Renderer);
            SDL_DestroyTexture(layer);
            bool hasAlpha = format == SDL_PIXELFORMAT_ARGB8888;
            if (!hasAlpha) {
                for (std::uint32_t& pixel : over) {
                    pixel &= 0xFFFFFFu;  // as drawn on an XRGB canvas
                }
            }
            std::vector<std::uint32_t> out(under.size());
            BlendRow(over.data(), under.data(), out.data(), static_cast<int>(out.size()), alpha, hasAlpha, hasAlpha);
            EXPECT_EQ(out, sdl.Pixels()) << "alpha " << int{alpha} << (hasAlpha ? " ARGB" : " XRGB");
        }
    }
}

}  // namespace
}  // namespace engine
