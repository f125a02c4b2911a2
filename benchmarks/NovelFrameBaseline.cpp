// The novel frame drawn the plain way, for ./bench to measure the game
// against: SDL, SDL_image and SDL_ttf only, no engine code.
//
// Every frame draws the whole picture again on SDL's software renderer at
// 1080 x 1920: the opaque background, two portraits (640 x 960 pictures
// drawn at 960 x 1440, as the novel screen shows them), the translucent
// text window and a line of 100 characters in the game's font (rendered
// once at start, as a glyph cache would). With --fade a full-screen black
// rectangle fading in and out over a second (the fade through black) is
// drawn over the stage.
//
//   novel-frame-baseline --resources DIR --font FILE [--window] [--fade] [--frames N]
//
// --window draws on a window's surface and presents it (SDL_RenderPresent);
// without it, into a picture in memory (no display needed). Prints
// "frame-ms-median X" and "frame-ms-p99 Y" over the frames after the
// first ten.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1080;
constexpr int Height = 1920;
// Where the novel screen puts things, in canvas pixels.
constexpr SDL_Rect FirstPortrait{-140, 320, 960, 1440};
constexpr SDL_Rect SecondPortrait{320, 320, 960, 1440};
constexpr SDL_Rect TextWindow{0, 1300, 1080, 452};
constexpr int TextLeft = 60;
constexpr int TextTop = 1352;
constexpr int TextWidth = 960;

const char* const Line = "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。"
                         "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。"
                         "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。。";

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "novel-frame-baseline: %s: %s\n", what.c_str(), SDL_GetError());
    std::exit(1);
}

SDL_Texture* LoadTexture(SDL_Renderer* renderer, const std::string& file)
{
    SDL_Texture* texture = IMG_LoadTexture(renderer, file.c_str());
    if (texture == nullptr) {
        Fail("cannot load " + file);
    }
    return texture;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string resources;
    std::string font;
    bool window = false;
    bool fade = false;
    int frames = 600;
    CLI::App app("The novel screen's frame drawn by a plain SDL program, the baseline of the frame figures",
                 "novel-frame-baseline");
    app.add_option("--resources", resources, "The game's resource folder")->type_name("DIR")->required();
    app.add_option("--font", font, "The font file")->type_name("FILE")->required();
    app.add_flag("--window", window, "Draw into a window instead of offscreen");
    app.add_flag("--fade", fade, "Draw the fade to black over the frame");
    app.add_option("--frames", frames, "Frames to draw (600, at least 20)")->type_name("N");
    CLI11_PARSE(app, argc, argv);
    frames = std::max(20, frames);

    if (SDL_Init(window ? SDL_INIT_VIDEO : 0) != 0 || TTF_Init() != 0) {
        Fail("SDL could not start");
    }
    SDL_Window* sdlWindow = nullptr;
    SDL_Surface* picture = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (window) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdlWindow = SDL_CreateWindow("novel-frame-baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width,
                                     Height, 0);
        if (sdlWindow == nullptr) {
            Fail("cannot open the window");
        }
        renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    } else {
        picture = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = picture != nullptr ? SDL_CreateSoftwareRenderer(picture) : nullptr;
    }
    if (renderer == nullptr) {
        Fail("cannot make the software renderer");
    }

    SDL_Texture* background = LoadTexture(renderer, resources + "/Backgrounds/LampRoom.png");
    SDL_Texture* first = LoadTexture(renderer, resources + "/Characters/Mio_Normal.png");
    SDL_Texture* second = LoadTexture(renderer, resources + "/Characters/Chikage_Normal.png");
    TTF_Font* face = TTF_OpenFont(font.c_str(), 48);
    if (face == nullptr) {
        Fail("cannot open the font " + font);
    }
    SDL_Surface* textSurface = TTF_RenderUTF8_Blended_Wrapped(face, Line, SDL_Color{247, 245, 237, 255}, TextWidth);
    if (textSurface == nullptr) {
        Fail("cannot render the line");
    }
    SDL_Texture* text = SDL_CreateTextureFromSurface(renderer, textSurface);
    SDL_Rect textRect{TextLeft, TextTop, textSurface->w, textSurface->h};
    SDL_FreeSurface(textSurface);

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        auto start = std::chrono::steady_clock::now();
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
        SDL_RenderCopy(renderer, first, nullptr, &FirstPortrait);
        SDL_RenderCopy(renderer, second, nullptr, &SecondPortrait);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        if (fade) {
            // Black to full and back once a second, as the fade through black does.
            double phase = std::fmod(frame / 60.0, 2.0);
            double alpha = phase < 1 ? phase : 2 - phase;
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, static_cast<Uint8>(std::lround(alpha * 255)));
            SDL_RenderFillRect(renderer, nullptr);
        }
        SDL_SetRenderDrawColor(renderer, 5, 8, 18, 173);
        SDL_RenderFillRect(renderer, &TextWindow);
        SDL_RenderCopy(renderer, text, nullptr, &textRect);
        SDL_RenderPresent(renderer);
        if (frame >= 10) {
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("frame-ms-median %.3f\n", times[times.size() / 2]);
    std::printf("frame-ms-p99 %.3f\n", times[std::min(times.size() - 1, times.size() * 99 / 100)]);

    SDL_DestroyTexture(text);
    TTF_CloseFont(face);
    SDL_DestroyTexture(second);
    SDL_DestroyTexture(first);
    SDL_DestroyTexture(background);
    SDL_DestroyRenderer(renderer);
    if (picture != nullptr) {
        SDL_FreeSurface(picture);
    }
    if (sdlWindow != nullptr) {
        SDL_DestroyWindow(sdlWindow);
    }
    TTF_Quit();
    SDL_Quit();
    return 0;
}
