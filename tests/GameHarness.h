#pragma once
// The whole game in-process for scenario tests: the real program headless
// (offscreen target, dummy audio, recording links, mail and share), driven
// frame by frame with the deterministic driver and a player's taps and keys.

#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameDriver.h"
#include "engine/storage/TemporaryFolder.h"
#include "engine/ui/RichTextLabel.h"
#include "novel/NovelArgument.h"
#include "program/GameProgram.h"
#include "structure/SceneManager.h"
#include "utils/MenuSceneManager.h"

namespace oboro::testing {

// Stands in for the novel screen: records what it was opened with and opens
// the menu as the novel screen does, handing a picked chapter back.
struct StandInNovel : SceneManager<NovelArgument> {
    static inline std::vector<NovelArgument> Opened;
    static inline std::vector<std::string> Picked;
    engine::Task<> Procedure(NovelArgument argument, engine::CancellationSource) override
    {
        Opened.push_back(argument);
        co_await engine::WaitUntil([] { return false; });
    }
    engine::Task<> OpenMenu()
    {
        auto menu = co_await MenuSceneManager::LoadScene(Object().GetWorld());
        MenuArgument argument;
        argument.OnChapterMove = [](const std::string& path) { Picked.push_back(path); };
        co_await MenuSceneManager::I(*this).Procedure(std::move(argument), engine::CancellationSource());
    }
    static void Build(engine::Scene& scene)
    {
        scene.CreateObject("Novel").AddComponent<StandInNovel>();
    }
};

class GameHarness {
public:
    explicit GameHarness(const std::filesystem::path& dataFolder, engine::PixelSize size = {540, 960},
                         bool standInNovel = true, const std::vector<std::string>& moreArguments = {})
    {
        std::string sizeText = std::to_string(size.Width) + "x" + std::to_string(size.Height);
        // Holds bare pointers into dataFolder, sizeText and moreArguments, which all live until
        // Parse has returned. The default size gives "--size 540x960".
        std::vector<const char*> arguments = {"oboro",           "--headless", "--data-dir",
                                              dataFolder.c_str(), "--size",     sizeText.c_str()};
        for (const std::string& argument : moreArguments) {
            arguments.push_back(argument.c_str());
        }
        GameProgramOptions options =
            GameProgramOptions::Parse(static_cast<int>(arguments.size()), arguments.data(), OBORO_RESOURCE_DIR);
        // Must be set before the options are moved into the program. Tests read the recorded
        // links, mail and shares back through Program().
        options.RecordDeviceServices = true;
        options.AdsOnFrameTime = true;
        _program = std::make_unique<GameProgram>(std::move(options));
        if (standInNovel) {
            StandInNovel::Opened.clear();
            StandInNovel::Picked.clear();
            World().RegisterScene(NovelSceneName, &StandInNovel::Build);
        }
        _driver = std::make_unique<engine::DeterministicDriver>(_program->App().Loop());
    }

    void Start() { _program->LoadFirstScene(); }

    GameProgram& Program() { return *_program; }
    engine::Application& App() { return _program->App(); }
    engine::World& World() { return App().GetWorld(); }
    // The dialogs open in the game's world.
    const DialogStack& Dialogs() { return ContextOf(World()).Dialogs; }
    GameSettings& Settings() { return ContextOf(World()).Settings; }
    engine::DeterministicDriver& Driver() { return *_driver; }

    void Step(int frames = 1) { _driver->Step(frames); }
    void Advance(double seconds) { _driver->Advance(seconds); }
    void RunUntil(const std::function<bool()>& condition, double maxSeconds = 30)
    {
        _driver->RunUntil(condition, maxSeconds);
    }
    bool IsLoaded(std::string_view scene) const { return _program->App().GetWorld().GetSceneByName(scene) != nullptr; }
    void RunUntilLoaded(std::string_view scene)
    {
        RunUntil([&] { return IsLoaded(scene); });
    }

    // Can give null while a scene is still loading, so conditions for RunUntil test the result
    // before they use it.
    template <class T>
    T* Find()
    {
        return World().FindObjectOfType<T>();
    }

    // The object of a path ("Menu/Panel/Title") in a loaded scene.
    engine::GameObject* Object(std::string_view scene, std::string_view path)
    {
        engine::Scene* loaded = World().GetSceneByName(scene);
        if (loaded == nullptr) {
            return nullptr;
        }
        // For "Menu/Panel/Title" the root is "Menu" and Find gets "Panel/Title". Without a slash
        // the whole path is the root's name.
        std::string_view rootName = path.substr(0, path.find('/'));
        for (const auto& root : loaded->RootObjects()) {
            if (root->Name() != rootName) {
                continue;
            }
            // The path names the root itself. Without this case the substr below would start past
            // the end and throw.
            if (rootName.size() == path.size()) {
                return root.get();
            }
            return root->Find(path.substr(rootName.size() + 1));
        }
        return nullptr;
    }

    // A tap at the centre of an object, as the player's finger gives it.
    void Tap(engine::GameObject& object)
    {
        // The tap is given as a position, not to the object, so it is the input system that
        // decides what is hit there.
        engine::Vector2 centre = engine::RectTransform::Require(object).Rect().Center();
        App().Input().PointerDown(centre);
        App().Input().PointerUp(centre);
    }
    void Tap(std::string_view scene, std::string_view path)
    {
        engine::GameObject* object = Object(scene, path);
        // A failed ASSERT leaves only this helper; the failure is recorded and the calling test
        // runs on.
        ASSERT_NE(object, nullptr) << scene << ": " << path;
        Tap(*object);
    }
    // A key press and release, through SDL's queue as a keyboard gives it;
    // seen in the next frame's input stage.
    void PressKey(SDL_Keycode key)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.state = SDL_PRESSED;
        SDL_PushEvent(&event);
        // SDL_PushEvent copies the event into the queue, so the same struct can be changed into
        // the release, with the key kept.
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
    }

    std::string Text(std::string_view scene, std::string_view path)
    {
        engine::GameObject* object = Object(scene, path);
        if (object == nullptr) {
            // A text in place of a missing object or label makes a failed comparison say what was
            // missing.
            return "<no object>";
        }
        auto* label = object->GetComponentInChildren<engine::RichTextLabel>(true);
        return label != nullptr ? label->Text() : "<no label>";
    }

    // Whether a log line of the level contains the fragment.
    static bool Logged(const engine::LogCapture& log, engine::LogLevel level, std::string_view fragment)
    {
        for (const auto& line : log.Lines()) {
            // The level must match exactly; a line of a graver level does not count.
            if (line.Level == level && line.Text.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string DescribeScenes()
    {
        std::string text;
        auto describe = [&](const engine::Scene& scene) {
            text += scene.Name() + ":";
            for (const auto& root : scene.RootObjects()) {
                text += " " + root->Name();
            }
            text += "\n";
        };
        for (engine::Scene* scene : World().LoadedScenes()) {
            describe(*scene);
        }
        // The persistent scene is added apart from the loaded ones, so objects that outlive scene
        // changes are listed too. Only root names are given, such as "Menu: Menu".
        describe(World().PersistentScene());
        return text;
    }

    bool EffectPlaying(std::string_view key)
    {
        // Looks at what is playing at the moment of the call, so it has to be asked before a short
        // sound has ended.
        for (const engine::SoundState& sound : App().Audio().Playing()) {
            if (sound.Key == key) {
                return true;
            }
        }
        return false;
    }

private:
    std::unique_ptr<GameProgram> _program;
    // Declared after the program whose loop it drives, so it is destroyed before it.
    std::unique_ptr<engine::DeterministicDriver> _driver;
};

}  // namespace oboro::testing
