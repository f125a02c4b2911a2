#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/text/TextLayout.h"
#include "engine/ui/DamageTracker.h"
#include "engine/ui/UiTesting.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness

// Rectangles as comparable, printable values.
std::vector<std::array<int, 4>> Values(const std::vector<SDL_Rect>& rects)
{
    std::vector<std::array<int, 4>> values;
    for (const SDL_Rect& rect : rects) {
        values.push_back({rect.x, rect.y, rect.w, rect.h});
    }
    return values;
}

// Display lists as values, compared without drawing anything.
class DamageTrackerTest : public ::testing::Test {
protected:
    DisplayItem Box(const Image& image, SDL_Rect bounds, std::uint32_t color = 0xFFFFFFFF,
                    ItemKind kind = ItemKind::Image)
    {
        DisplayItem item;
        item.Kind = kind;
        item.Bounds = bounds;
        item.Clip = canvas;
        ImageItem look;
        look.Source = &image;
        look.Map = Affine2D::Translation({static_cast<float>(bounds.x), static_cast<float>(bounds.y)});
        look.Size = {static_cast<float>(bounds.w), static_cast<float>(bounds.h)};
        look.Color = color;
        item.Content = look;
        return item;
    }
    std::vector<SDL_Rect> Damage(const std::vector<DisplayItem>& now, const std::vector<DisplayItem>& before)
    {
        tracker.SetArea(canvas);
        tracker.Clear();
        tracker.Compare(now.data(), now.size(), before.data(), before.size());
        return tracker.Rects();
    }

    const SDL_Rect canvas{0, 0, 540, 960};
    UiHarness ui;
    Image& a = ui.AddImage("A", {0, 0, 10, 10}, Color::White());
    Image& b = ui.AddImage("B", {0, 0, 10, 10}, Color::White());
    DamageTracker tracker;
};

TEST_F(DamageTrackerTest, WhatCameWentMovedChangedOrReorderedIsItsOldAndNewBounds)
{
    const SDL_Rect here{10, 10, 100, 100}, there{200, 300, 100, 100}, other{50, 50, 40, 40};
    struct Case {
        const char* Name;
        std::vector<DisplayItem> Before;
        std::vector<DisplayItem> Now;
        std::vector<SDL_Rect> Expected;
    };
    const Case cases[] = {
        {"nothing changed", {Box(a, here), Box(b, other)}, {Box(a, here), Box(b, other)}, {}},
        {"moved", {Box(a, here), Box(b, other)}, {Box(a, there), Box(b, other)}, {here, there}},
        {"its colour changed", {Box(a, here)}, {Box(a, here, 0x80FFFFFF)}, {here, here}},
        {"came", {Box(a, here)}, {Box(a, here), Box(b, other)}, {other}},
        {"went", {Box(a, here), Box(b, other)}, {Box(b, other)}, {here}},
        {"drawn before what it followed", {Box(a, here), Box(b, other)}, {Box(b, other), Box(a, here)},
         {here, here}},
        {"a cover at alpha 0 came and went",
         {Box(a, here)},
         {Box(a, here), Box(b, canvas, 0x00000000, ItemKind::Cover)},
         {}},
        {"the same picture, now a cover", {Box(a, here, 0x80000000)}, {Box(a, here, 0x80000000, ItemKind::Cover)},
         {here, here}},
        {"outside the canvas: clipped to it", {Box(a, {500, 900, 100, 100})}, {}, {{500, 900, 40, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Values(Damage(c.Now, c.Before)), Values(c.Expected));
    }
}

TEST_F(DamageTrackerTest, ALineTypingDamagesOnlyTheCharactersThatAppeared)
{
    auto& label = ui.AddBox("Line", {0, 0, 10, 10}).AddComponent<RichTextLabel>();
    TextLayout layout;
    for (std::uint32_t i = 0; i < 10; ++i) {
        PositionedGlyph glyph;
        glyph.VisibleIndex = i;
        glyph.X = 20.0f * static_cast<float>(i);
        glyph.Baseline = 40;
        glyph.Advance = 20;
        glyph.PixelSize = 20;
        layout.Glyphs.push_back(glyph);
    }
    auto line = [&](std::size_t visible) {
        DisplayItem item;
        item.Kind = ItemKind::Label;
        item.Bounds = {0, 0, 540, 100};
        item.Clip = canvas;
        item.Content = LabelItem{&label, &layout, 1, Affine2D{}, {540, 100}, 255, 1, visible, nullptr};
        return item;
    };
    std::vector<SDL_Rect> damage = Damage({line(4)}, {line(3)});
    ASSERT_EQ(damage.size(), 1u);
    // The fourth character (x 60 to 80), with room for its bitmap either side.
    EXPECT_LE(damage[0].x, 60);
    EXPECT_GE(damage[0].x + damage[0].w, 80);
    EXPECT_LT(damage[0].w, 60) << "only the character that appeared, not the line";
    EXPECT_TRUE(Damage({line(4)}, {line(4)}).empty());
}

TEST(DamageTrackerMerge, OverlappingRegionsBecomeOneAndTooManyAreMergedWhereLeastIsWasted)
{
    std::vector<SDL_Rect> overlapping{{0, 0, 10, 10}, {5, 5, 10, 10}};
    DamageTracker::Merge(overlapping);
    EXPECT_EQ(Values(overlapping), Values({{0, 0, 15, 15}}));

    std::vector<SDL_Rect> scattered;
    for (int i = 0; i < 10; ++i) {
        scattered.push_back({i * 100, (i % 2) * 500, 10, 10});
    }
    DamageTracker::Merge(scattered);
    EXPECT_LE(scattered.size(), DamageTracker::MaxRegions);
    for (int i = 0; i < 10; ++i) {
        SDL_Rect point{i * 100, (i % 2) * 500, 10, 10};
        bool covered = false;
        for (const SDL_Rect& region : scattered) {
            SDL_Rect inside;
            covered |= SDL_IntersectRect(&region, &point, &inside) == SDL_TRUE && SDL_RectEquals(&inside, &point);
        }
        EXPECT_TRUE(covered) << "rectangle " << i << " is still drawn";
    }
}

}  // namespace
}  // namespace engine
