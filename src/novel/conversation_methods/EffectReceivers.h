#pragma once
// The stage-effect receivers of the script's methods (see IReceiveMessage.h):
//
//   CharacterFader  "CharacterFadeIn"(s), "CharacterFadeOut"(s)   portrait fades
//   CharacterMover  "CharacterMoveUp"(s), "CharacterMoveDown"(s)  portrait hops 50 up or down and back
//   FadeBGM         "FadeInBGM"(s), "FadeOutBGM"(s)               music fades (effects untouched)
//   FlagSaver       "SetFlagTrue"(key), "SetFlagFalse"(key)       stores 1 or 0 under the key
//   ItemDisplay     "ItemDisplay"(path), "ItemUnDisplay",         item pictures and the
//                   "ItemGet"(id), "ItemDelete"(id)               inventory, independently
//   Shaker          "Shake"                                       the stage jitters and settles
//
// None makes the script wait. Item pictures are put up and taken down at
// once (a missing picture is a script error of the line); the timed effects run detached, as member
// coroutines of the receiver, and their tweens are bound to the component
// they animate, so nothing writes into an unloaded scene; a failure inside
// one is logged and touches nothing else. Overlapping effects on the same
// target are not coordinated: each runs to its end and the last write wins.

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Task.h"
#include "engine/scene/World.h"
#include "engine/ui/Widgets.h"
#include "novel/conversation_methods/IReceiveMessage.h"

namespace engine {
class AudioManager;
class TemplateLibrary;
}  // namespace engine

namespace oboro {

class CharacterView;

class CharacterFader : public engine::Component, public IReceiveMessage {
public:
    // Scene settings: the portrait picture, and the view that switches it
    // (may be null): a fade waits for a switch of its line that the view
    // holds back for the decode worker, and starts on the new picture.
    engine::Image* image = nullptr;
    CharacterView* portrait = nullptr;

    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
    engine::Task<> CharacterFadeIn(float transitionDuration);
    engine::Task<> CharacterFadeOut(float transitionDuration);

private:
    engine::Task<> Fade(engine::Color from, engine::Color to, float duration);
};

class CharacterMover : public engine::Component, public IReceiveMessage {
public:
    static constexpr float Height = 50;
    // Scene setting: the portrait picture, moved by its anchored y.
    engine::Image* image = nullptr;

    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
    engine::Task<> CharacterMoveUp(float duration);
    engine::Task<> CharacterMoveDown(float duration);

private:
    engine::Task<> Hop(float offset, float duration);
};

class FadeBGM : public engine::Component, public IReceiveMessage {
public:
    // Service: the game's audio (null: the receiver does nothing).
    engine::AudioManager* audio = nullptr;

    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
};

class FlagSaver : public engine::Component, public IReceiveMessage {
public:
    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
};

class ItemDisplay : public engine::Component, public IReceiveMessage {
public:
    // Scene setting: the pictures on show are exactly its children.
    engine::GameObject* itemDisplayParent = nullptr;
    // Service: where picture templates come from.
    engine::TemplateLibrary* templates = nullptr;

    // Removes the first picture on show, if any.
    void Init() override;
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
    engine::Task<> Display(std::string path);
    engine::Task<> UnDisplay();

    // The template paths of the pictures on show, in order.
    std::vector<std::string> ShownPictures() const;
    // Puts up exactly these pictures, as ShownPictures gave them (a reload
    // sets the stage back to how it was when the line on screen began).
    void ShowOnly(const std::vector<std::string>& paths);

private:
    void ShowPicture(std::string_view path);
    void RemovePicture();
    // The template of each picture put up, while it is a child of the holder.
    std::vector<std::pair<const engine::GameObject*, std::string>> _paths;
    // The first child not already on its way out: two removals in one frame
    // take two pictures.
    engine::GameObject* FirstShown() const;
};

class Shaker : public engine::Component, public IReceiveMessage {
public:
    // Scene settings.
    engine::GameObject* shakeObject = nullptr;
    float shakeIntensity = 20;
    // Amplitude lost per frame; a value that is not positive counts as 1.
    float shakeDecay = 1;
    // Rest place of the stage (its anchored position and rotation), taken at start.
    engine::Vector2 originPosition;
    engine::Vector3 originRotation;

    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
    engine::Task<> Shake();

protected:
    void Start() override;

private:
    std::mt19937 _random{std::random_device{}()};
};

}  // namespace oboro
