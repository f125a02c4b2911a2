// What rich text costs: laying out a typical 100-character line of dialogue
// (done when the text changes), rasterising its glyphs once, and drawing it
// every frame at the reference canvas size with the software renderer. The
// full system font is used so that any dialogue can be measured; the subset
// draws the same glyphs.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphCache.h"
#include "engine/text/TextLayout.h"

namespace engine {
namespace {

constexpr const char* dialogue =
    "<color=#FFE0A0>灯守</color>「朧の灯が消えるまでに、あの橋を渡らなければならない。"
    "<size=60>急いで</size>――けれど、足音を立ててはいけないよ。橋の下には、"
    "眠っているものがいるのだから。」<b>Oboro</b> bridge, midnight……";

TextStyle DialogueStyle()
{
    TextStyle style;
    style.DefaultSize = 48;
    style.LineSpacing = 1.2f;
    return style;
}

struct Canvas {
    SDL_Surface* Surface = SDL_CreateRGBSurfaceWithFormat(0, 1080, 1920, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* Renderer = SDL_CreateSoftwareRenderer(Surface);
    ~Canvas()
    {
        SDL_DestroyRenderer(Renderer);
        SDL_FreeSurface(Surface);
    }
};

void LayoutDialogue(benchmark::State& state)
{
    FontLibrary fonts(SystemFontFiles());
    TextStyle style = DialogueStyle();
    for (auto _ : state) {
        TextLayout layout = LayoutRichText(dialogue, style, 960, 400, fonts);
        benchmark::DoNotOptimize(layout.Glyphs.data());
    }
}
BENCHMARK(LayoutDialogue);

void RasteriseDialogueGlyphs(benchmark::State& state)
{
    Canvas canvas;
    FontLibrary fonts(SystemFontFiles());
    TextLayout layout = LayoutRichText(dialogue, DialogueStyle(), 960, 400, fonts);
    for (auto _ : state) {
        GlyphCache cache(canvas.Renderer, fonts);
        cache.Prepare(layout, 1);
        benchmark::DoNotOptimize(cache.Count());
    }
}
BENCHMARK(RasteriseDialogueGlyphs)->Unit(benchmark::kMicrosecond);

// One frame of a typing effect at full canvas size: clear, then draw.
void DrawDialogueFrame(benchmark::State& state)
{
    Canvas canvas;
    FontLibrary fonts(SystemFontFiles());
    TextLayout layout = LayoutRichText(dialogue, DialogueStyle(), 960, 400, fonts);
    GlyphCache cache(canvas.Renderer, fonts);
    cache.Prepare(layout, 1);
    std::size_t visible = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(canvas.Renderer, 0, 0, 0, 255);
        SDL_RenderClear(canvas.Renderer);
        visible = (visible + 1) % (layout.VisibleCount + 1);
        DrawTextLayout(canvas.Renderer, cache, layout, {60, 1400}, 1, visible);
        SDL_RenderFlush(canvas.Renderer);
    }
}
BENCHMARK(DrawDialogueFrame)->Unit(benchmark::kMicrosecond);

// The glyphs alone, without clearing the 1080 x 1920 target, at an overall
// alpha of state.range(0) percent: the software renderer blends modulated
// alpha on a slower path than full opacity.
void DrawDialogueGlyphs(benchmark::State& state)
{
    const float alpha = static_cast<float>(state.range(0)) / 100.0f;
    Canvas canvas;
    FontLibrary fonts(SystemFontFiles());
    TextLayout layout = LayoutRichText(dialogue, DialogueStyle(), 960, 400, fonts);
    GlyphCache cache(canvas.Renderer, fonts);
    cache.Prepare(layout, 1);
    for (auto _ : state) {
        DrawTextLayout(canvas.Renderer, cache, layout, {60, 1400}, 1, layout.VisibleCount, {}, alpha);
        SDL_RenderFlush(canvas.Renderer);
    }
}
BENCHMARK(DrawDialogueGlyphs)->Arg(100)->Arg(90)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine
