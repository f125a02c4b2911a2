#pragma once
// The interface showcase: one screen that exercises the 2D pipeline the
// story screens are built on, to look at and to drag around.
//
// - a dialog frame drawn as a nine-slice image (a 48-pixel picture made
//   here, stretched to the panel without stretching its corners), with a
//   title inside;
// - a label turned by 12 degrees and magnified 1.6 times, slowly swaying;
// - a scroll view of 20 rows (each a nine-slice button with a label) laid
//   out by a vertical layout: drag it with the mouse or a finger, flick it,
//   turn the wheel; a tap on a row lights it.
//
// Open it with `oboro --scene UiShowcase`. The rectangles are canvas pixels
// (1080 x 1920, from the top left, y down), public for the tests.

#include "engine/app/Application.h"
#include "engine/ui/Widgets.h"

namespace oboro::demo {

inline constexpr const char* UiShowcaseSceneName = "UiShowcase";

inline constexpr engine::CanvasRect ShowcaseFrameRect{60, 80, 960, 300};
inline constexpr engine::CanvasRect ShowcaseLabelRect{190, 470, 700, 160};
inline constexpr engine::CanvasRect ShowcaseListRect{90, 760, 900, 1080};
inline constexpr int ShowcaseRowCount = 20;
inline constexpr float ShowcaseRowHeight = 150;

void RegisterUiShowcase(engine::Application& application);

}  // namespace oboro::demo
