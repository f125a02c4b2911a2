/*
 * Builds a counter screen and joins its parts. BuildSampleScene creates the objects and sets the
 * pointers between them; when the manager starts, Procedure gives a new model to the presenter,
 * whose Init connects both directions: clicks raise the count, and the count rewrites the text.
 * The pointers must be set before that start, since Procedure and Init use them unchecked.
 */
#include "samples/SampleScene.h"

#include "engine/core/Task.h"
#include "novel/view/ViewSupport.h"

namespace oboro::samples {
namespace {

using namespace engine;

// Both boxes are centred on x = 540: 140 + 800 / 2 and 290 + 500 / 2.
constexpr CanvasRect CountRect{140, 620, 800, 200};
constexpr CanvasRect ButtonRect{290, 1100, 500, 200};

}  // namespace

void SamplePresenter::Init(std::shared_ptr<SampleModel> model)
{
    // Must come before _model is replaced: the earlier click handler holds the old model by bare
    // pointer, and _model shares in keeping it alive.
    _disposable.Clear();
    _model = std::move(model);
    SampleModel* counted = _model.get();
    _disposable.Add(sampleView->OnClickAsObservable().Subscribe([counted](Unit) { counted->CountUp(); }));
    _disposable.Add(_model->Count.Subscribe([this](const int& count) { sampleView->SetText(std::to_string(count)); }));
}

void SampleSceneManager::Start() { Procedure({}, CancellationSource()).Forget(); }

Task<> SampleSceneManager::Procedure(Argument, CancellationSource)
{
    samplePresenter->Init(std::make_shared<SampleModel>());
    co_await Yield();
}

void BuildSampleScene(Scene& scene)
{
    GameObject& cameraObject = scene.CreateObject("Main Camera");
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.SetBackgroundColor({0.05f, 0.06f, 0.1f, 1});
    GameObject& root = scene.CreateObject("Canvas");
    RectTransform::Require(root).Stretch();
    root.AddComponent<Canvas>().SetRenderCamera(&camera);

    // The game's screens place boxes in canvas pixels from the top-left corner.
    auto& view = root.AddComponent<SampleView>();
    view.text = &view::AddLabel(view::AddBox(root, "Count", CountRect), "", 160, view::Palette::Text,
                                HorizontalAlignment::Center, VerticalAlignment::Middle);
    view.button = &view::MakeButton(view::AddBox(root, "Button", ButtonRect), view::Palette::Lantern, "数える", 72);

    auto& presenter = root.AddComponent<SamplePresenter>();
    presenter.sampleView = &view;
    root.AddComponent<SampleSceneManager>().samplePresenter = &presenter;
}

}  // namespace oboro::samples
