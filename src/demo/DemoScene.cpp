/*
 * Builds two scenes in code and registers their builders with the application's world by name, so
 * the objects are made when a builder runs, not at registration. The builders place everything in
 * canvas pixels through AddBox and AddLabel, under the root that AddCanvasRoot makes. In the demo
 * a tap goes from the Button's observable to DemoController, which holds references to the widgets
 * it changes and handles to the two tweens it restarts. The benchmark has no controller: endless
 * tweens on its label and its fade image keep it changing.
 */
#include "demo/DemoScene.h"

#include "demo/UiShowcase.h"

#include "engine/core/Log.h"
#include "engine/text/RichTextMarkup.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/UiTweens.h"

namespace oboro::demo {

using namespace engine;

// Both anchors and the pivot sit at the parent's top-left corner, so the position is the offset
// between the two top-left corners, with y negated because it grows upward there. A box at y 1555
// in a parent at y 1500 gets -55. The parent must already have a RectTransform.
GameObject& AddBox(GameObject& parent, std::string name, CanvasRect rect)
{
    GameObject& object = parent.CreateChild(std::move(name));
    auto& transform = RectTransform::Require(object);
    CanvasRect parentRect = parent.GetComponent<RectTransform>()->Rect();
    transform.SetAnchors({0, 1}, {0, 1});
    transform.SetPivot({0, 1});
    transform.SetAnchoredPosition({rect.X - parentRect.X, -(rect.Y - parentRect.Y)});
    transform.SetSizeDelta({rect.Width, rect.Height});
    return object;
}

// The canvas is tied to the new camera, whose background colour shows wherever nothing is drawn.
// Both builders start here because the returned root is the parent of their boxes.
GameObject& AddCanvasRoot(Scene& scene)
{
    GameObject& cameraObject = scene.CreateObject("Main Camera");
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.SetBackgroundColor({0.04f, 0.04f, 0.08f, 1});
    GameObject& root = scene.CreateObject("Canvas");
    RectTransform::Require(root).Stretch();
    root.AddComponent<Canvas>().SetRenderCamera(&camera);
    return root;
}

namespace {

constexpr const char* TitleMarkup = "<b>朧灯の村</b>";
constexpr const char* BodyMarkup =
    "霧の中に<color=#FFB347>灯</color>がともる。<size=64>夜の祭</size>のはじまりを、"
    "村の人はしずかに待っている。\n<color=#9FD3FF>ボタンをタップしてね。</color>";

RichTextLabel& AddLabel(GameObject& parent, std::string name, CanvasRect rect, std::string_view markup, float size,
                        Color color, HorizontalAlignment alignment = HorizontalAlignment::Left)
{
    auto& label = AddBox(parent, std::move(name), rect).AddComponent<RichTextLabel>();
    TextStyle style;
    style.DefaultSize = size;
    style.DefaultColor = color;
    style.Horizontal = alignment;
    style.LineSpacing = 1.15f;
    label.SetStyle(style);
    label.SetText(markup);
    return label;
}

Image& AddBackground(Application& application, GameObject& root)
{
    GameObject& background = AddBox(root, "Background", ReferenceCanvasRect());
    auto& image = background.AddComponent<Image>();
    image.SetSprite(&application.Sprites().Load("Backgrounds/VillageNight"));
    image.SetColor({0.8f, 0.8f, 0.9f, 1});
    // The picture fills the screen, so it is kept from being the target of a tap.
    image.SetReceivesClicks(ClickReceiving::Ignores);
    return image;
}

// Counts taps and answers each with a sound, a pop and a flare.
class DemoController : public Component {
public:
    // The four widgets and the audio manager are held by reference and must outlive the
    // controller.
    DemoController(AudioManager& audio, Button& button, RichTextLabel& count, RectTransform& item, Light2D& glow)
        : _audio(audio)
        , _button(button)
        , _count(count)
        , _item(item)
        , _glow(glow)
    {
    }

protected:
    void Start() override
    {
        // The lambda captures this, so the component's lifetime owns the subscription and ends it
        // with the component.
        GetLifetime().Own(_button.OnClickAsObservable().Subscribe([this](Unit) { OnClick(); }));
    }

private:
    // The count changes first, then the sound is tried, then both tweens start afresh, so quick
    // taps restart the animation instead of stacking it.
    void OnClick()
    {
        ++_clicks;
        _count.SetText(CountText(_clicks));
        // A sound that fails to play is logged, and the tap still gets its pop and flare.
        try {
            _audio.PlayEffect("SE/ClickYes");
        } catch (const std::exception& error) {
            Log::Warning(error.what());
        }
        // The old tween is stopped before the scale is reset; otherwise it could go on writing the
        // scale, and a tap in mid-pop would grow from an enlarged size. Two yoyo loops of 0.15
        // seconds go from 1 to 1.2 and back.
        _pop.Kill();
        _item.Object().GetTransform().LocalScale = {1, 1, 1};
        _pop = Scale(_item, {1.2f, 1.2f}, 0.15).SetLoops(2, LoopType::Yoyo).SetEase(Ease::OutQuad);
        _flare.Kill();
        // This is the resting intensity that BuildDemo sets, so the flare climbs from 0.6 to 1.6
        // and returns to 0.6. Change both places together.
        _glow.SetIntensity(0.6f);
        _flare = LightIntensity(_glow, 1.6f, 0.2).SetLoops(2, LoopType::Yoyo);
    }

    AudioManager& _audio;
    Button& _button;
    RichTextLabel& _count;
    RectTransform& _item;
    Light2D& _glow;
    TweenHandle _pop;
    TweenHandle _flare;
    int _clicks = 0;
};

// The controller is added last because it needs the button, count label, lantern and glow to
// exist.
void BuildDemo(Application& application, Scene& scene)
{
    GameObject& root = AddCanvasRoot(scene);
    AddBackground(application, root);

    auto& panel = AddBox(root, "Panel", PanelRect).AddComponent<Image>();
    panel.SetColor(PanelColor);
    panel.SetReceivesClicks(ClickReceiving::Ignores);
    AddLabel(root, "Title", TitleRect, TitleMarkup, 96, {1, 0.93f, 0.8f, 1}, HorizontalAlignment::Center);
    AddLabel(root, "Body", BodyRect, BodyMarkup, 52, Color::White());

    GameObject& itemBox = AddBox(root, "Item", ItemRect);
    // The glow repeats its parent's canvas rectangle, which AddBox turns into an offset of zero.
    auto& glow = AddBox(itemBox, "Glow", ItemRect).AddComponent<Light2D>();
    glow.SetLightColor({1, 0.6f, 0.25f, 1});
    glow.SetRadius(330);
    glow.SetIntensity(0.6f);
    GameObject& lantern = application.GetWorld().Instantiate(application.Templates().Load("Items/Oborobi"), itemBox);
    // The template places the item for the novel screen; here it fills the box.
    auto& lanternRect = *lantern.GetComponent<RectTransform>();
    lanternRect.SetAnchoredPosition({0, 0});
    // The lantern's direct children are resized to the 400 x 400 box; each must have a
    // RectTransform.
    for (const auto& child : lantern.Children()) {
        child->GetComponent<RectTransform>()->SetSizeDelta({ItemRect.Width, ItemRect.Height});
    }

    GameObject& buttonObject = AddBox(root, "Button", ButtonRect);
    auto& buttonImage = buttonObject.AddComponent<Image>();
    buttonImage.SetColor(ButtonColor);
    auto& button = buttonObject.AddComponent<Button>();
    // The label is given in canvas pixels although its parent is the button: it starts 55 below
    // the button's top edge and leaves 45 under it.
    AddLabel(buttonObject, "Label", {ButtonRect.X, ButtonRect.Y + 55, ButtonRect.Width, 100}, "タップ", 72,
             Color::White(), HorizontalAlignment::Center);
    auto& count = AddLabel(root, "Count", CountRect, CountText(0), 56, {0.9f, 0.9f, 0.9f, 1},
                           HorizontalAlignment::Center);

    root.AddComponent<DemoController>(application.Audio(), button, count, lanternRect, glow);
}

void BuildBenchmark(Application& application, Scene& scene)
{
    GameObject& root = AddCanvasRoot(scene);
    AddBackground(application, root);
    auto& panel = AddBox(root, "Panel", PanelRect).AddComponent<Image>();
    panel.SetColor(PanelColor);
    std::string hundred;
    const char* line = "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。";  // 33 characters
    while (VisibleCharacterCount(hundred) + 33 <= 99) {
        hundred += line;
    }
    hundred += "。";
    auto& label = AddLabel(root, "Typing", {110, 160, 860, 680}, hundred, 52, Color::White());
    TypeCharacters(label, 100 / 30.0).SetLoops(-1);
    auto& fade = AddBox(root, "Fade", ReferenceCanvasRect()).AddComponent<Image>();
    // The fade starts fully clear, and each one-second pass runs to black or back at an even pace.
    fade.SetColor(Color::Clear());
    fade.SetReceivesClicks(ClickReceiving::Ignores);
    FadeColor(fade, Color::Black(), 1.0).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::Linear);
}

}  // namespace

std::string CountText(int clicks) { return "タップ: <color=#FFB347>" + std::to_string(clicks) + "</color>"; }

// The builder captures the application by reference, so the application must outlive the
// registered scene. The tool scenes come along, so callers of this need no second call.
void RegisterScenes(Application& application)
{
    application.GetWorld().RegisterScene(DemoSceneName, [&application](Scene& scene) { BuildDemo(application, scene); });
    RegisterToolScenes(application);
}

void RegisterToolScenes(Application& application)
{
    application.GetWorld().RegisterScene(BenchmarkSceneName,
                                         [&application](Scene& scene) { BuildBenchmark(application, scene); });
    RegisterUiShowcase(application);
}

}  // namespace oboro::demo
