#pragma once
// The novel screen's frame-time scenes for ./bench, kept in the program.
//
// "NovelFrameBenchmark": the novel screen's real views at their places: the
// lamp-room background, two portraits (Mio where the portrait stands, moved
// left, and Chikage beside her at the same size), the name plate and a
// 100-character line typing itself at the reading pace, again and again.
// "NovelFadeFrameBenchmark": the same with the stage fading to black and
// back once a second without end (the background change's cover), so
// every frame changes the whole stage.
//
// The portraits' canvas rectangles are public so the plain-SDL baseline
// (benchmarks/NovelFrameBaseline.cpp) can draw the same frame.

#include "engine/app/Application.h"
#include "engine/resources/SpriteCache.h"
#include "engine/resources/TemplateLibrary.h"
#include "novel/view/NovelViews.h"

namespace oboro {

inline constexpr const char* NovelFrameBenchmarkName = "NovelFrameBenchmark";
inline constexpr const char* NovelFadeFrameBenchmarkName = "NovelFadeFrameBenchmark";

// The line both scenes type: 100 characters.
std::string BenchmarkLine();

void RegisterNovelBenchmarkScenes(engine::Application& application);

// The benchmark's stage on freshly built views: the lamp-room background,
// Mio moved left, Chikage beside her at `secondSize`, the name "千景".
void PutUpBenchmarkStage(NovelViews& views, engine::SpriteCache& sprites, engine::TemplateLibrary& templates,
                         engine::Vector2 secondSize = {960, 1440});

}  // namespace oboro
