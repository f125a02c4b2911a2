// The start-up the game is measured against: a plain SDL program (SDL,
// SDL_image and SDL_ttf only, no engine code) that opens a window of the
// game's size, draws one full-screen picture with a line of text over it on
// SDL's software renderer (the window surface made without OpenGL, as the
// game's software window), presents it and quits.
//
//   startup-baseline --picture FILE --font FILE [--size WxH] [--offscreen] [--default-window-surface]
//
// Prints "drawn-unix-ms X", the wall-clock time (milliseconds since 1970)
// when the frame was presented; ./bench subtracts the moment it started the
// process, so loading the program and its libraries counts, as it does for
// the game. --offscreen draws into a picture in memory instead of a window;
// --default-window-surface leaves SDL its default window surface (the first
// baseline, which went through OpenGL).

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "startup-baseline: %s: %s\n", what.c_str(), SDL_GetError());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string picture;
    std::string font;
    int width = 540;
    int height = 960;
    bool offscreen = false;
    bool defaultSurface = false;
    CLI::App app("The title's first frame shown by a plain SDL program, the baseline of the start-up figure",
                 "startup-baseline");
    app.add_option("--picture", picture, "The title picture")->type_name("FILE")->required();
    app.add_option("--font", font, "The font file")->type_name("FILE")->required();
    app.add_option_function<std::string>(
           "--size",
           [&](const std::string& text) {
               if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                   throw CLI::ValidationError("--size", "wants WxH, not \"" + text + "\"");
               }
           },
           "Window or offscreen size (540x960)")
        ->type_name("WxH");
    app.add_flag("--offscreen", offscreen, "Draw offscreen instead of into a window");
    app.add_flag("--default-window-surface", defaultSurface,
                 "The first baseline: SDL's default window surface (through OpenGL where it can)");
    CLI11_PARSE(app, argc, argv);
    if (SDL_Init(offscreen ? 0 : SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        Fail("cannot start SDL");
    }
    SDL_Window* window = nullptr;
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    if (offscreen) {
        target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    } else {
        // The window surface without OpenGL, as the game's software window
        // makes it (SDL's default goes through OpenGL, which is slower).
        if (!defaultSurface) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        window = SDL_CreateWindow("startup-baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
        renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    }
    if (renderer == nullptr) {
        Fail("cannot make the renderer");
    }
    SDL_Texture* background = IMG_LoadTexture(renderer, picture.c_str());
    TTF_Font* face = TTF_OpenFont(font.c_str(), height / 30);
    if (background == nullptr || face == nullptr) {
        Fail("cannot load the picture or the font");
    }
    SDL_Surface* line = TTF_RenderUTF8_Blended(face, "タップしてはじめる", SDL_Color{255, 255, 255, 255});
    SDL_Texture* text = line != nullptr ? SDL_CreateTextureFromSurface(renderer, line) : nullptr;
    if (text == nullptr) {
        Fail("cannot draw the text");
    }
    SDL_Rect textRect{(width - line->w) / 2, height * 3 / 4, line->w, line->h};
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    SDL_RenderCopy(renderer, text, nullptr, &textRect);
    SDL_RenderPresent(renderer);
    auto drawn = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch());
    std::printf("drawn-unix-ms %.1f\n", drawn.count());
    SDL_FreeSurface(line);
    SDL_DestroyTexture(text);
    SDL_DestroyTexture(background);
    TTF_CloseFont(face);
    SDL_DestroyRenderer(renderer);
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_FreeSurface(target);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
