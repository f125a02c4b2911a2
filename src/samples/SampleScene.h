#pragma once
// The sample scene: the smallest screen built the way the game's screens
// are, to copy when starting one of your own.
//
//   SampleModel        the model: a reactive count and CountUp()
//   SampleView         the view: a button and a text, no logic
//   SamplePresenter    the presenter: a click counts up, each new count is shown
//   SampleSceneManager the controller: when it starts, it makes the model,
//                      gives it to the presenter (Init) and yields a frame
//
// BuildSampleScene lays the scene out (camera, canvas, view, presenter,
// controller) and wires the scene settings; register it under a name with
// World::RegisterScene and load it like any other screen.

#include <memory>
#include <string>

#include "engine/core/Disposable.h"
#include "engine/core/Stream.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"

namespace oboro::samples {

inline constexpr const char* SampleSceneName = "Sample";

class SampleModel {
public:
    engine::ReactiveProperty<int> Count{0};
    void CountUp() { Count.SetValue(Count.Value() + 1); }
};

class SampleView : public engine::Component {
public:
    // Scene settings.
    engine::Button* button = nullptr;
    engine::RichTextLabel* text = nullptr;

    engine::Observable<engine::Unit> OnClickAsObservable() const { return button->OnClickAsObservable(); }
    void SetText(const std::string& value) { text->SetText(value); }
};

class SamplePresenter : public PresenterBase<std::shared_ptr<SampleModel>> {
public:
    // Scene setting.
    SampleView* sampleView = nullptr;

    // Replaces the subscriptions of an earlier Init; all end with the object.
    void Init(std::shared_ptr<SampleModel> model) override;

private:
    std::shared_ptr<SampleModel> _model;
    engine::CompositeDisposable _disposable;
};

struct SampleArgument {};

// A controller without a scene name of its own: it runs its Procedure when
// it starts instead of waiting for a caller.
class SampleSceneManager : public SceneManager<SampleArgument> {
public:
    using Argument = SampleArgument;

    // Scene setting.
    SamplePresenter* samplePresenter = nullptr;

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

protected:
    void Start() override;
};

void BuildSampleScene(engine::Scene& scene);

}  // namespace oboro::samples
