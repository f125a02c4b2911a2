#include "program/MotionSettings.h"

#include "novel/conversation_methods/EffectReceivers.h"
#include "novel/view/SelectView.h"
#include "structure/GameContext.h"
#include "utils/GameSettings.h"

namespace oboro {

void MotionSettings::Start()
{
    ContextOf(*this).Settings.OnChangedAsObservable().Subscribe([this](const GameSettingsValues&) { Apply(); }).AddTo(GetLifetime());
    Apply();
}

void MotionSettings::Apply()
{
    bool reduce = ContextOf(*this).Settings.Current().ReduceMotion;
    std::vector<ChoiceViewBase*> choices;
    std::vector<Shaker*> shakers;
    for (const auto& root : Object().GetScene().RootObjects()) {
        root->GetComponentsInChildren(choices, true);
        root->GetComponentsInChildren(shakers, true);
    }
    for (ChoiceViewBase* choice : choices) {
        choice->reduceMotion = reduce;
    }
    if (!_originalsTaken) {
        for (Shaker* shaker : shakers) {
            _shakers.emplace_back(shaker, shaker->shakeIntensity);
        }
        _originalsTaken = true;
    }
    for (auto& [shaker, intensity] : _shakers) {
        // With no amplitude the shake ends at once, leaving the stage where it rests.
        shaker->shakeIntensity = reduce ? 0.0f : intensity;
    }
}

}  // namespace oboro
