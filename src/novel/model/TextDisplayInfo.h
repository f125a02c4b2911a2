#pragma once
// The two reading modes of the novel screen, skip and auto, as reactive
// booleans that are never both on after SetSkip or SetAuto returns. A fresh
// one is made for every chapter run, so both modes are off after a chapter
// change.
//
// Notification order, which the buttons and the typing speed rely on:
// - SetSkip: IsSkip flips, then IsAuto becomes false.
// - SetAuto: IsSkip becomes false, then IsAuto becomes the opposite of what
//   it was when SetAuto was called.
// A reactive boolean set to the value it already has notifies nobody.

#include "engine/core/Stream.h"

namespace oboro {

class TextDisplayInfo {
public:
    engine::ReactiveProperty<bool> IsSkip{false};
    engine::ReactiveProperty<bool> IsAuto{false};

    void SetSkip()
    {
        IsSkip.SetValue(!IsSkip.Value());
        IsAuto.SetValue(false);
    }

    void SetAuto()
    {
        bool wasAuto = IsAuto.Value();
        IsSkip.SetValue(false);
        IsAuto.SetValue(!wasAuto);
    }
};

}  // namespace oboro
