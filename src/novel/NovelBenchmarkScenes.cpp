/*
 * Builds the novel screen without a story behind it, so that frame times can be measured on its
 * real views. Registration ties each scene name to BuildBenchmark, which creates the views, puts
 * up the stage and adds a component that types one line over and over. The two scenes differ in a
 * single flag, which adds an endless colour fade on the background.
 */
#include "novel/NovelBenchmarkScenes.h"

#include "engine/text/RichTextMarkup.h"
#include "engine/ui/UiTweens.h"
#include "novel/view/NovelViews.h"

namespace oboro {

using namespace engine;

namespace {

// Types the line, and again as soon as it is complete.
class TypingLoop : public Component {
public:
    // BuildBenchmark fills in both after adding the component; the loop begun in Start uses view
    // without a null check.
    NovelDisplayView* view = nullptr;
    std::string line;

protected:
    void Start() override { Loop().Forget(); }

private:
    Task<> Loop()
    {
        while (true) {
            co_await view->SetText(line, true, false, NovelTextTimings::SecondsPerCharacter);
        }
    }
};

void BuildBenchmark(Application& application, Scene& scene, bool fade)
{
    GameObject& root = scene.CreateObject("Novel");
    RectTransform::Require(root).Stretch();
    NovelViewServices services;
    services.Sprites = &application.Sprites();
    NovelViews views = BuildNovelViews(root, services, CreditsContent{});
    views.Display->autoDelaySeconds = 0;
    PutUpBenchmarkStage(views, application.Sprites(), application.Templates());
    auto& typing = root.AddComponent<TypingLoop>();
    typing.view = views.Display;
    typing.line = BenchmarkLine();
    if (fade) {
        // Comes after the stage is up. Yoyo turns round at each end, so the colour never jumps
        // between loops, and the linear ease keeps it changing at an even rate instead of nearly
        // resting near the ends.
        FadeColor(*views.Display->backgroundImage, Color::Black(), 1.0)
            .SetLoops(-1, LoopType::Yoyo)
            .SetEase(Ease::Linear);
    }
}

}  // namespace

// Meant for one call per set of views, since each call adds another "Second" object. At the
// default width of 960 the portraits overlap: their positions are 260 + 200 = 460 units apart.
void PutUpBenchmarkStage(NovelViews& views, SpriteCache& sprites, TemplateLibrary& templates, Vector2 secondSize)
{
    views.Display->SetBackground(&templates.Load("Backgrounds/LampRoom"), 0, 0).Forget();
    views.Character->SetCharacter("Characters/Mio_Normal");
    views.Character->character->GetComponent<RectTransform>()->SetAnchoredPosition({-200, -80});
    // The second portrait stands beside the first, as the item pictures do.
    GameObject& second = views.ItemParent->CreateChild("Second");
    auto& transform = RectTransform::Require(second);
    transform.SetAnchoredPosition({260, -80});
    transform.SetSizeDelta(secondSize);
    auto& image = second.AddComponent<Image>();
    image.SetSprite(&sprites.Load("Characters/Chikage_Normal"));
    image.SetReceivesClicks(ClickReceiving::Ignores);
    views.Display->SetCharacterName("千景");
}

std::string BenchmarkLine()
{
    const std::string sentence = "霧の中に灯がともる。夜の祭のはじまりを、村の人はしずかに待っている。";  // 33 characters
    std::string line = sentence + sentence + sentence + "。";
    return line;
}

void RegisterNovelBenchmarkScenes(Application& application)
{
    // The application is captured by reference and used whenever the scene is built, so it has to
    // outlive the registration.
    application.GetWorld().RegisterScene(NovelFrameBenchmarkName, [&application](Scene& scene) {
        BuildBenchmark(application, scene, false);
    });
    application.GetWorld().RegisterScene(NovelFadeFrameBenchmarkName, [&application](Scene& scene) {
        BuildBenchmark(application, scene, true);
    });
}

}  // namespace oboro
