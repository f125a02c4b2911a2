#pragma once
// A yes-or-no question over a screen: a backdrop, a panel with the
// question, "はい" and "いいえ". While it asks it is the top dialog (the
// screen under it takes no keys); the focused answer is lantern orange
// (はい when it opens), Left and Right move the focus, Enter and Space give
// the focused answer, Esc (or the back key) and a tap on the backdrop no. Answering hides it, then calls
// the yes callback for a yes. The buttons are 360 x 144 canvas px.

#include <functional>
#include <string>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "utils/DialogStack.h"

namespace oboro {

class QuestionBox : public engine::Component {
public:
    // Made under `parent` (a full-canvas object drawn over what it asks about).
    static QuestionBox& Build(engine::GameObject& parent);

    void Ask(std::string markup, std::function<void()> onYes);
    bool IsAsking() const { return _box != nullptr && _box->ActiveSelf(); }
    void Answer(bool yes);
    const std::string& Question() const { return _question; }
    bool IsYesFocused() const { return _focusYes; }

    engine::Button* yesButton = nullptr;
    engine::Button* noButton = nullptr;

protected:
    void Update() override;

private:
    void Focus(bool yes);
    engine::GameObject* _box = nullptr;
    bool _focusYes = true;
    engine::RichTextLabel* _text = nullptr;
    std::string _question;
    std::function<void()> _onYes;
    DialogStack::Entry _entry;
    bool _askedThisFrame = false;
};

}  // namespace oboro
