/*
 * Builds the showcase screen from two generated frame pictures and the box helpers of the demo
 * scene, and registers its builder under the scene's name. FramePicture computes the pixels, the
 * sprite store turns them into sprites, and AddFrame puts a sprite on an object as a nine-slice
 * image. The list's rows are children of the scroll view's content, where a vertical layout stacks
 * them. The sign moves by an endless tween, so the screen is never still.
 */
#include "demo/UiShowcase.h"

#include <algorithm>

#include <cmath>
#include <string>

#include "demo/DemoScene.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UiTweens.h"

namespace oboro::demo {

using namespace engine;

namespace {

// A 48 x 48 frame picture: a rounded, light border 8 pixels wide round a
// dark, slightly translucent centre. Nine-sliced with a 16-pixel border.
PixelBuffer FramePicture(std::uint32_t border, std::uint32_t fill)
{
    // Each pixel centre is clamped to the square from 14 to 34, and its distance to the clamped
    // point decides the colour, which handles straight sides and corners alike. At mid-height, x =
    // 7 is 6.5 away and is border, while x = 8 is 5.5 away and is fill. The corner pixel (0, 0) is
    // about 19.1 away, beyond the radius, and stays 0.
    constexpr int size = 48;
    constexpr float radius = 14;
    PixelBuffer picture;
    picture.Size = {size, size};
    picture.Pixels.resize(size * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance outside the rounded rectangle's inner corner circles.
            float cx = std::clamp(static_cast<float>(x) + 0.5f, radius, size - radius);
            float cy = std::clamp(static_cast<float>(y) + 0.5f, radius, size - radius);
            float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            std::uint32_t pixel = 0;
            if (d <= radius) {
                pixel = d > radius - 8 ? border : fill;
            }
            picture.Pixels[static_cast<std::size_t>(y) * size + x] = pixel;
        }
    }
    return picture;
}

RichTextLabel& AddCenteredLabel(GameObject& object, std::string_view text, float size, Color color)
{
    auto& label = object.AddComponent<RichTextLabel>();
    TextStyle style;
    style.DefaultSize = size;
    style.DefaultColor = color;
    style.Horizontal = HorizontalAlignment::Center;
    style.Vertical = VerticalAlignment::Middle;
    label.SetStyle(style);
    label.SetText(text);
    return label;
}

// The 16-pixel slice border must cover the picture's 14-pixel corner radius, or the rounding would
// be stretched. The image is returned so that a caller can turn its clicks off, as the dialog
// frame does; the rows keep theirs for their buttons.
Image& AddFrame(GameObject& object, const Sprite& frame, Color tint)
{
    auto& image = object.AddComponent<Image>();
    image.SetSprite(&frame);
    image.SetSliceBorder({16, 16, 16, 16});
    image.SetBorderScale(2);
    image.SetColor(tint);
    return image;
}

void BuildShowcase(Application& application, Scene& scene)
{
    GameObject& root = AddCanvasRoot(scene);

    auto& background = AddBox(root, "Background", ReferenceCanvasRect()).AddComponent<Image>();
    background.SetSprite(&application.Sprites().Load("Backgrounds/VillageNight"));
    background.SetColor({0.55f, 0.55f, 0.65f, 1});
    background.SetReceivesClicks(ClickReceiving::Ignores);

    // Each picture is made once and shared: this one by the dialog frame and the list, the next by
    // all the rows.
    const Sprite& dialogFrame = application.Sprites().AddPicture("Showcase/DialogFrame",
                                                                  FramePicture(0xFFE8D8B0, 0xD0101428));
    const Sprite& rowFrame = application.Sprites().AddPicture("Showcase/RowFrame",
                                                               FramePicture(0xFFB07040, 0xE0201810));

    // The nine-slice dialog frame with its title.
    GameObject& frame = AddBox(root, "Frame", ShowcaseFrameRect);
    AddFrame(frame, dialogFrame, Color::White()).SetReceivesClicks(ClickReceiving::Ignores);
    AddCenteredLabel(AddBox(frame, "Title", {100, 100, 880, 200}), "<b>UI showcase</b>\nきりの むら", 64,
                     {1, 0.93f, 0.8f, 1});

    // The turned, magnified label, swaying about its centre.
    GameObject& sign = AddBox(root, "Sign", ShowcaseLabelRect);
    auto& signTransform = *sign.GetComponent<RectTransform>();
    // Turning and scaling happen about the pivot, so it moves to the centre. The position then has
    // to name the centre too, or the sign would shift by half its size: (190 + 350, -(470 + 80))
    // gives (540, -550).
    signTransform.SetPivot({0.5f, 0.5f});
    signTransform.SetAnchoredPosition(
        {ShowcaseLabelRect.X + ShowcaseLabelRect.Width / 2, -(ShowcaseLabelRect.Y + ShowcaseLabelRect.Height / 2)});
    signTransform.SetLocalScale({1.6f, 1.6f});
    signTransform.SetLocalRotation(12);
    AddCenteredLabel(sign, "<color=#FFB060>おぼろび</color> Oborobi", 60, Color::White());
    // The sway starts from the 12 degrees set above and reaches -12 in 2.5 seconds, so a full
    // swing takes 5.
    Rotate(signTransform, -12, 2.5).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);

    // The scrolling list.
    GameObject& list = AddBox(root, "List", ShowcaseListRect);
    auto& scroll = list.AddComponent<ScrollView>();
    AddFrame(list, dialogFrame, {1, 1, 1, 0.6f});
    auto& layout = scroll.Content().AddComponent<VerticalLayout>();
    // Two paddings of 24, 20 rows of 150 and 19 gaps of 12 add up to 3276 pixels, well over the
    // 1080 of the list's window, so there is plenty to scroll.
    layout.SetPadding({24, 24, 24, 24});
    layout.SetSpacing(12);
    for (int i = 0; i < ShowcaseRowCount; ++i) {
        // Names count from 1, and the showcase test finds a row by its name.
        GameObject& row = scroll.Content().CreateChild("Row" + std::to_string(i + 1));
        RectTransform::Require(row).SetSizeDelta({0, ShowcaseRowHeight});
        AddFrame(row, rowFrame, Color::White());
        row.AddComponent<Button>();
        GameObject& text = row.CreateChild("Text");
        RectTransform::Require(text).Stretch();
        AddCenteredLabel(text, "Row " + std::to_string(i + 1) + "  <color=#FFD080>きろく</color>", 52,
                         Color::White());
    }
}

}  // namespace

void RegisterUiShowcase(Application& application)
{
    application.GetWorld().RegisterScene(UiShowcaseSceneName,
                                         [&application](Scene& scene) { BuildShowcase(application, scene); });
}

}  // namespace oboro::demo
