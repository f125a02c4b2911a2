#pragma once
// Building blocks of the game's screens, laid out in canvas pixels of the
// 1080 x 1920 portrait canvas from the top-left corner (y down), and the
// palette they share: night blues and mist greys for panels, lantern orange
// for the main action, white text.

#include <string>
#include <string_view>

#include "engine/scene/World.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"

namespace oboro::Layout {

inline constexpr engine::Color Backdrop{0.01f, 0.02f, 0.06f, 0.7f};
inline constexpr engine::Color Panel{0.06f, 0.08f, 0.16f, 1};
inline constexpr engine::Color PanelEdge{0.55f, 0.6f, 0.72f, 1};
inline constexpr engine::Color Mist{0.16f, 0.2f, 0.31f, 0.92f};
inline constexpr engine::Color Lantern{0.86f, 0.45f, 0.18f, 1};
inline constexpr engine::Color Text{1, 1, 1, 1};
inline constexpr engine::Color SoftText{0.86f, 0.88f, 0.94f, 1};
inline constexpr engine::Color Warm{1, 0.92f, 0.78f, 1};

// Phone reach: nothing tappable above the status bar or in the banner strip.
inline constexpr float TopReserved = 72;
inline constexpr float BannerStrip = 168;

// A child of `parent` placed at a canvas rectangle.
engine::GameObject& AddBox(engine::GameObject& parent, std::string name, engine::CanvasRect rect);
// A full-canvas root with a canvas of the given sort order.
engine::GameObject& AddCanvasRoot(engine::Scene& scene, std::string name, int sortOrder);
// An image in the panel colour (Panel) is a panel: drawn in the skin's
// panel frame.
engine::Image& AddImage(engine::GameObject& parent, std::string name, engine::CanvasRect rect, engine::Color color,
                        bool receivesClicks = false);
engine::RichTextLabel& AddLabel(engine::GameObject& parent, std::string name, engine::CanvasRect rect,
                                std::string_view markup, float size, engine::Color color = Text,
                                engine::HorizontalAlignment horizontal = engine::HorizontalAlignment::Center,
                                engine::VerticalAlignment vertical = engine::VerticalAlignment::Middle);
// A plain button: a coloured rectangle with a centred caption in a child
// label named "Label", drawn in the skin's button frame (a warm colour: the
// main action's).
engine::Button& AddButton(engine::GameObject& parent, std::string name, engine::CanvasRect rect,
                          std::string_view caption, float size = 48, engine::Color color = Mist);
// A scrolling list at a canvas rectangle (drag, flick, wheel; clipped), its
// rows stacked by a vertical layout with `spacing` between them.
engine::ScrollView& AddScrollList(engine::GameObject& parent, std::string name, engine::CanvasRect rect,
                                  float spacing = 24);
// A new row at the end of the list, as wide as the list; lay its children
// out in canvas pixels of the returned rectangle (the layout moves the row
// and its children with it).
engine::GameObject& AddListRow(engine::ScrollView& list, std::string name, float height);

// The caption label of a button made by AddButton.
engine::RichTextLabel* CaptionOf(const engine::Button& button);

}  // namespace oboro::Layout
