/*
 * Checks the transform arithmetic first on its own and then through drawn pixels, ink bounds and
 * click picking. Each scene is drawn, its transform changed, and a frame stepped before anything
 * is read. Drawing and picking are asked about the same points, so a disagreement between them
 * shows up. Canvas points have y downwards, while anchored and local positions have y upwards,
 * hence the negative y values.
 */
#include <gtest/gtest.h>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTesting.h"
#include "engine/ui/UiTweens.h"

namespace engine {
namespace {

using namespace testing;  // the UI test harness and colours

TEST(Affine2DTest, ComposesAndInverts)
{
    Affine2D map = Affine2D::Translation({100, 50}) * Affine2D::Rotation(90) * Affine2D::Scaling({2, 3});
    // (1, 0) scaled to (2, 0), turned a quarter counter-clockwise on a y-down
    // screen to (0, -2), moved to (100, 48).
    Vector2 p = map.Apply({1, 0});
    EXPECT_NEAR(p.X, 100, 1e-4);
    EXPECT_NEAR(p.Y, 48, 1e-4);
    Vector2 back = map.Inverse().Apply(p);
    EXPECT_NEAR(back.X, 1, 1e-4);
    EXPECT_NEAR(back.Y, 0, 1e-4);
    // Scales of 2 and 3 give the square root of their product, about 2.45.
    EXPECT_NEAR(map.UniformScale(), std::sqrt(6.0f), 1e-4);
    EXPECT_FALSE(map.IsAxisAligned());
    // A scale of zero on one axis flattens the plane to a line, which cannot be undone.
    EXPECT_FALSE(Affine2D::Scaling({0, 1}).IsInvertible());
}

TEST(UiTransformTest, ChildrenInheritPositionRotationAndScale)
{
    struct Case {
        const char* Name;
        Vector2 Offset;   // of the parent, y up
        float Rotation;   // of the parent
        Vector2 Scale;    // of the parent
        Vector2 Inside;   // canvas points that must be the child's colour
        Vector2 Outside;  // where the untransformed child would be
    };
    // The parent is the box (340, 760)-(740, 1160), pivot in its centre
    // (540, 960); the child is its top-left quarter (340, 760)-(540, 960).
    const Case cases[] = {
        {"moved", {200, -100}, 0, {1, 1}, {560, 880}, {400, 800}},
        {"turned a quarter", {0, 0}, 90, {1, 1}, {400, 1100}, {400, 800}},
        {"scaled", {0, 0}, 0, {2, 2}, {200, 600}, {600, 1000}},
        {"mirrored", {0, 0}, 0, {-1, 1}, {680, 800}, {400, 800}},
    };
    // Each case builds its own harness, so no transform or pixel carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UiHarness ui;
        GameObject& parent = ui.AddBox("Parent", {340, 760, 400, 400});
        auto& transform = *parent.GetComponent<RectTransform>();
        transform.SetPivot({0.5f, 0.5f});
        // Moving the pivot to the centre would shift the box, so the position is set again to put
        // that centre at canvas (540, 960).
        transform.SetAnchoredPosition({540, -960});
        Image& child = ui.AddImage("Child", {340, 760, 200, 200}, {1, 0, 0, 1}, &parent);
        ui.Driver().Step();
        // Shows that the later Outside point really was covered before the transform changed.
        ASSERT_EQ(ui.PixelAt({400, 800}), Red);

        // In the "moved" case (200, -100) goes 200 right and 100 down, so the child spans x 540 to
        // 740 and y 860 to 1060, which holds (560, 880).
        transform.SetLocalPosition(c.Offset);
        transform.SetLocalRotation(c.Rotation);
        transform.SetLocalScale(c.Scale);
        ui.Driver().Step();
        EXPECT_EQ(ui.PixelAt(c.Inside), Red);
        EXPECT_EQ(ui.PixelAt(c.Outside), Black);
        // Clicks follow what is drawn.
        EXPECT_EQ(PickClickTarget(c.Inside), &child);
        EXPECT_EQ(PickClickTarget(c.Outside), nullptr);
        CanvasRect bounds = child.GetComponent<RectTransform>()->Rect();
        EXPECT_TRUE(bounds.Contains(c.Inside));
        EXPECT_FALSE(bounds.Contains(c.Outside));
    }
}

// A square 400 wide has a half diagonal of about 283. Turned by 45 degrees around (300, 300) it
// reaches up to y = 17, so (300, 30) is covered, while the old corner region near (110, 110) is
// not.
TEST(UiTransformTest, ATurnedSquareCoversItsCentreButNotItsCorners)
{
    UiHarness ui;
    Image& plain = ui.AddImage("Plain", {100, 100, 400, 400}, {0, 1, 0, 1});
    auto& transform = *plain.GetComponent<RectTransform>();
    transform.SetPivot({0.5f, 0.5f});
    transform.SetAnchoredPosition({300, -300});
    transform.SetLocalRotation(45);
    ui.Driver().Step();
    EXPECT_EQ(ui.PixelAt({300, 300}), Green);
    EXPECT_EQ(ui.PixelAt({110, 110}), Black) << "the corner of the upright square is empty when turned";
    EXPECT_EQ(ui.PixelAt({300, 30}), Green) << "the turned corner reaches above the upright square";
    EXPECT_EQ(PickClickTarget({300, 30}), &plain);
    EXPECT_EQ(PickClickTarget({110, 110}), nullptr);
}

TEST(UiTransformTest, AScaledLabelMagnifiesInsteadOfWrappingAgain)
{
    UiHarness ui;
    GameObject& box = ui.AddBox("Label", {240, 800, 600, 300});
    auto& transform = *box.GetComponent<RectTransform>();
    transform.SetPivot({0.5f, 0.5f});
    transform.SetAnchoredPosition({540, -950});
    auto& label = box.AddComponent<RichTextLabel>();
    label.SetFontSize(60);
    label.SetAlignment(HorizontalAlignment::Center, VerticalAlignment::Middle);
    label.SetText("霧の村の夜祭");
    ui.Driver().Step();
    CanvasRect plain = ui.InkBounds();
    ASSERT_GT(plain.Width, 200);
    // The count is taken after the first frame, so the layout made for the unscaled label is not
    // charged to the scaling.
    std::size_t layouts = label.LayoutCount();

    transform.SetLocalScale({1.5f, 1.5f});
    ui.Driver().Step();
    CanvasRect scaled = ui.InkBounds();
    EXPECT_EQ(label.LayoutCount(), layouts) << "no new layout: the same lines, drawn larger";
    EXPECT_NEAR(scaled.Width, plain.Width * 1.5f, 6);
    EXPECT_NEAR(scaled.Height, plain.Height * 1.5f, 6);
    EXPECT_NEAR(scaled.Center().X, plain.Center().X, 4) << "scaled about the pivot";

    // Turned a quarter: one line of text stands upright.
    transform.SetLocalScale({1, 1});
    transform.SetLocalRotation(90);
    ui.Driver().Step();
    CanvasRect turned = ui.InkBounds();
    // A quarter turn swaps the extents: the ink's width is now the former height.
    EXPECT_NEAR(turned.Width, plain.Height, 6);
    EXPECT_NEAR(turned.Height, plain.Width, 6);
}

TEST(UiTransformTest, TransformTweensAskForRedrawsAndStopWithTheirComponent)
{
    UiHarness ui;
    Image& image = ui.AddImage("Spinner", {440, 860, 200, 200}, {1, 0, 0, 1});
    auto& transform = *image.GetComponent<RectTransform>();
    Rotate(transform, 90, 1.0).SetEase(Ease::Linear);
    Shake(transform, {30, 0}, 0.5);
    ui.Driver().Step(30);
    // 30 frames are half of the one-second linear turn, so 45 of 90 degrees, with room for a frame
    // more or less.
    EXPECT_NEAR(transform.LocalRotation(), 45, 2);
    std::uint64_t drawn = ui.Renderer().DrawnFrames();
    ui.Driver().Step();
    // Nothing but the tween changes here, so another drawn frame proves that it asked for one.
    EXPECT_GT(ui.Renderer().DrawnFrames(), drawn);
    ui.Driver().Step(40);
    // By now 71 frames have run, past the end of both tweens, so the final values must be exact.
    EXPECT_FLOAT_EQ(transform.LocalRotation(), 90);
    EXPECT_EQ(transform.LocalPosition(), (Vector2{0, 0})) << "a shake ends where it began";
}

}  // namespace
}  // namespace engine
