#pragma once
// The demo scene of the engine's interface (tested end to end, no longer
// part of the program), and the frame-time benchmark scene that the program
// keeps for ./bench.
//
// Demo: a night background, a panel with a title and a wrapped paragraph of
// Japanese rich text in two sizes and colours, the lantern item (from its
// template) with a warm glow, and a button that counts taps. Each tap plays
// "SE/ClickYes", updates the count and makes the lantern pop (a scale tween)
// and the glow flare (a light tween). Left alone the scene is still, so the
// program draws nothing and sleeps.
//
// FrameTimeBenchmark: a full-screen fade to black and back without end over
// the background, and a 100-character text typing itself again and again;
// every frame changes, so every frame draws.
//
// The rectangles are canvas pixels (1080 x 1920, from the top left, y down),
// public so that tests know where to look.

#include "engine/app/Application.h"
#include "engine/ui/Widgets.h"

namespace oboro::demo {

inline constexpr const char* DemoSceneName = "Demo";
inline constexpr const char* BenchmarkSceneName = "FrameTimeBenchmark";

inline constexpr engine::CanvasRect PanelRect{60, 100, 960, 760};
inline constexpr engine::CanvasRect TitleRect{110, 140, 860, 140};
inline constexpr engine::CanvasRect BodyRect{110, 300, 860, 520};
inline constexpr engine::CanvasRect ItemRect{340, 900, 400, 400};
inline constexpr engine::CanvasRect ButtonRect{240, 1500, 600, 200};
inline constexpr engine::CanvasRect CountRect{240, 1740, 600, 100};

inline constexpr engine::Color PanelColor{0.05f, 0.06f, 0.12f, 0.85f};
inline constexpr engine::Color ButtonColor{0.85f, 0.42f, 0.18f, 1};

// The markup the count label shows after `clicks` taps.
std::string CountText(int clicks);

// A child of `parent` covering `rect` (canvas pixels from the top-left
// corner, whatever the parent's own place).
engine::GameObject& AddBox(engine::GameObject& parent, std::string name, engine::CanvasRect rect);
// A main camera and a canvas filling the screen, shown through it.
engine::GameObject& AddCanvasRoot(engine::Scene& scene);

// Registers the demo and the tool scenes (the demo's test).
void RegisterScenes(engine::Application& application);
// Registers the scenes the game program keeps besides the game: the
// frame-time benchmark (./bench) and the interface showcase (--scene UiShowcase).
void RegisterToolScenes(engine::Application& application);

}  // namespace oboro::demo
