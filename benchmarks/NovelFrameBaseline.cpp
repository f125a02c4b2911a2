// The novel frame drawn the plain way, for ./bench to measure the game
// against: SDL, SDL_image and SDL_ttf only, no engine code.
//
// The frame at 1080 x 1920 on SDL's software renderer: the opaque
// background, two portraits (640 x 960 pictures shown at 960 x 1440, as
// the novel screen shows them), the translucent text window and a line of
// 100 characters in the game's font typing itself at the game's pace (a
// character every 0.025 s, frames 1/60 s apart, starting again as soon as
// it is complete). With --fade a full-screen black rectangle fading in and
// out over a second (the fade through black) is drawn over the stage.
//
// By default the program is as good as a plain SDL program can be for that
// frame: the portraits are scaled once at start, each glyph is rendered once,
// a frame draws only what changed (the glyphs that appeared; the text
// window when the line starts again; everything under a fade, where
// everything changes) and pushes just those rectangles to the window
// (SDL_UpdateWindowSurfaceRects, as the game does). Frames with nothing to
// draw are not timed. --full-redraw is the first baseline instead: every
// frame draws everything again with the portraits stretched and the whole
// line, and presents the whole window.
//
//   novel-frame-baseline --resources DIR --font FILE [--window] [--fade] [--full-redraw] [--frames N]
//
// --window draws on a window's surface (without OpenGL, as the game's
// software window); without it, into a picture in memory (no display
// needed). Prints "frame-ms-median X" and "frame-ms-p99 Y" over the frames
// that drew, after the first ten frames.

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
constexpr double SecondsPerCharacter = 0.025;
constexpr double FrameSeconds = 1.0 / 60;

const char* const Line = "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。"
                         "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。"
                         "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。。";

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "novel-frame-baseline: %s: %s\n", what.c_str(), SDL_GetError());
    std::exit(1);
}

SDL_Surface* LoadSurface(const std::string& file)
{
    SDL_Surface* loaded = IMG_Load(file.c_str());
    SDL_Surface* surface = loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (surface == nullptr) {
        Fail("cannot load " + file);
    }
    return surface;
}

// The picture as a texture, scaled once to `w` x `h` (0: as it is).
SDL_Texture* LoadTexture(SDL_Renderer* renderer, const std::string& file, int w = 0, int h = 0)
{
    SDL_Surface* surface = LoadSurface(file);
    if (w > 0 && (w != surface->w || h != surface->h)) {
        SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (scaled == nullptr || SDL_SoftStretchLinear(surface, nullptr, scaled, nullptr) != 0) {
            Fail("cannot scale " + file);
        }
        SDL_FreeSurface(surface);
        surface = scaled;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        Fail("cannot make a texture of " + file);
    }
    return texture;
}

// One character of the line, rendered once, at its place.
struct Glyph {
    SDL_Texture* Texture = nullptr;
    SDL_Rect Place{};
};

std::vector<Glyph> LayOutLine(SDL_Renderer* renderer, TTF_Font* face)
{
    std::vector<Glyph> glyphs;
    int x = 0;
    int y = 0;
    const std::string text = Line;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = (text[i] & 0x80) == 0 ? 1 : (text[i] & 0xE0) == 0xC0 ? 2 : (text[i] & 0xF0) == 0xE0 ? 3 : 4;
        std::string character = text.substr(i, length);
        i += length;
        SDL_Surface* surface = TTF_RenderUTF8_Blended(face, character.c_str(), SDL_Color{247, 245, 237, 255});
        if (surface == nullptr) {
            Fail("cannot render the line");
        }
        if (x + surface->w > TextWidth) {
            x = 0;
            y += TTF_FontLineSkip(face);
        }
        Glyph glyph;
        glyph.Texture = SDL_CreateTextureFromSurface(renderer, surface);
        glyph.Place = {TextLeft + x, TextTop + y, surface->w, surface->h};
        x += surface->w;
        SDL_FreeSurface(surface);
        glyphs.push_back(glyph);
    }
    return glyphs;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string resources;
    std::string font;
    bool window = false;
    bool fade = false;
    bool fullRedraw = false;
    int frames = 600;
    CLI::App app("The novel screen's frame drawn by a plain SDL program, the baseline of the frame figures",
                 "novel-frame-baseline");
    app.add_option("--resources", resources, "The game's resource folder")->type_name("DIR")->required();
    app.add_option("--font", font, "The font file")->type_name("FILE")->required();
    app.add_flag("--window", window, "Draw into a window instead of offscreen");
    app.add_flag("--fade", fade, "Draw the fade to black over the frame");
    app.add_flag("--full-redraw", fullRedraw,
                 "The first baseline: everything drawn again every frame, portraits stretched");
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
        // The window surface without OpenGL, as the game's software window.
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

    SDL_Texture* background =
        LoadTexture(renderer, resources + "/Backgrounds/LampRoom.png", fullRedraw ? 0 : Width, fullRedraw ? 0 : Height);
    int portraitWidth = fullRedraw ? 0 : FirstPortrait.w;
    int portraitHeight = fullRedraw ? 0 : FirstPortrait.h;
    SDL_Texture* first = LoadTexture(renderer, resources + "/Characters/Mio_Normal.png", portraitWidth, portraitHeight);
    SDL_Texture* second =
        LoadTexture(renderer, resources + "/Characters/Chikage_Normal.png", portraitWidth, portraitHeight);
    TTF_Font* face = TTF_OpenFont(font.c_str(), 48);
    if (face == nullptr) {
        Fail("cannot open the font " + font);
    }
    std::vector<Glyph> glyphs = LayOutLine(renderer, face);
    // The first baseline drew the whole line as one picture, wrapped by SDL_ttf.
    SDL_Texture* wholeLine = nullptr;
    SDL_Rect wholeLineRect{};
    if (fullRedraw) {
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(face, Line, SDL_Color{247, 245, 237, 255}, TextWidth);
        if (surface == nullptr) {
            Fail("cannot render the line");
        }
        wholeLine = SDL_CreateTextureFromSurface(renderer, surface);
        wholeLineRect = {TextLeft, TextTop, surface->w, surface->h};
        SDL_FreeSurface(surface);
    }

    // The stage and the text window inside `clip` (nullptr: everything).
    auto drawStage = [&](const SDL_Rect* clip, int frame) {
        SDL_RenderSetClipRect(renderer, clip);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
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
        SDL_RenderSetClipRect(renderer, nullptr);
    };
    auto present = [&](const std::vector<SDL_Rect>& regions) {
        if (sdlWindow == nullptr) {
            SDL_RenderFlush(renderer);
        } else if (regions.empty()) {
            SDL_RenderPresent(renderer);
        } else {
            SDL_RenderFlush(renderer);
            SDL_UpdateWindowSurfaceRects(sdlWindow, regions.data(), static_cast<int>(regions.size()));
        }
    };

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    std::size_t shown = 0;      // glyphs on screen
    double lineStarted = 0;     // when the line began typing, in frame time
    std::vector<SDL_Rect> regions;
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        auto start = std::chrono::steady_clock::now();
        double now = frame * FrameSeconds;
        bool restart = shown == glyphs.size();
        if (restart) {
            shown = 0;
            lineStarted = now;
        }
        std::size_t due = std::min(glyphs.size(), static_cast<std::size_t>((now - lineStarted) / SecondsPerCharacter) + 1);
        bool drew = true;
        regions.clear();
        if (fullRedraw) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            drawStage(nullptr, frame);
            SDL_RenderCopy(renderer, wholeLine, nullptr, &wholeLineRect);
        } else if (fade || frame == 0) {
            drawStage(nullptr, frame);
            for (std::size_t i = 0; i < due; ++i) {
                SDL_RenderCopy(renderer, glyphs[i].Texture, nullptr, &glyphs[i].Place);
            }
        } else if (restart) {
            drawStage(&TextWindow, frame);
            regions.push_back(TextWindow);
            for (std::size_t i = 0; i < due; ++i) {
                SDL_RenderCopy(renderer, glyphs[i].Texture, nullptr, &glyphs[i].Place);
            }
        } else if (due > shown) {
            for (std::size_t i = shown; i < due; ++i) {
                SDL_RenderCopy(renderer, glyphs[i].Texture, nullptr, &glyphs[i].Place);
                regions.push_back(glyphs[i].Place);
            }
        } else {
            drew = false;
        }
        shown = due;
        if (drew) {
            present(regions);
        }
        if (drew && frame >= 10) {
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("frame-ms-median %.3f\n", times[times.size() / 2]);
    std::printf("frame-ms-p99 %.3f\n", times[std::min(times.size() - 1, times.size() * 99 / 100)]);
    std::printf("drawn-frames %zu\n", times.size());

    SDL_DestroyTexture(wholeLine);
    for (Glyph& glyph : glyphs) {
        SDL_DestroyTexture(glyph.Texture);
    }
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
