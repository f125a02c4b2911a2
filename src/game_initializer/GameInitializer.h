#pragma once
// Start-up: the component of the first scene, "GameInitializer", runs the
// routine the settings pick; "GameRebooter" restarts the whole flow by
// loading "GameInitializer" again in single mode.

#include <memory>

#include "engine/core/Task.h"
#include "engine/scene/GameObject.h"
#include <optional>

#include "game_initializer/InitializerSetting.h"
#include "utils/GameServices.h"

namespace oboro {

class GameInitializerImplementer {
public:
    explicit GameInitializerImplementer(engine::World& world)
        : _world(world)
    {
    }
    virtual ~GameInitializerImplementer() = default;
    // std::invalid_argument (with no message) for an unknown type.
    // `world` and `services` (the start-up component's) outlive the routine.
    static std::unique_ptr<GameInitializerImplementer> Create(GameInitializerType type,
                                                              const InitializerSetting& setting,
                                                              engine::World& world, const GameServices& services);
    virtual engine::Task<> Execute(engine::CancellationSource ctx) = 0;

protected:
    // The world whose scenes the routine loads.
    engine::World& _world;
};

// Title, then a fade into the novel screen on the remembered chapter.
class MainInitializerImplementer : public GameInitializerImplementer {
public:
    MainInitializerImplementer(engine::World& world, MainSetting setting, const GameServices& services)
        : GameInitializerImplementer(world)
        , _setting(setting)
        , _services(services)
    {
    }
    engine::Task<> Execute(engine::CancellationSource ctx) override;

private:
    MainSetting _setting;
    const GameServices& _services;
};

// Straight into the novel screen at the configured chapter and line.
class NovelMockImplementer : public GameInitializerImplementer {
public:
    NovelMockImplementer(engine::World& world, NovelMockSetting setting)
        : GameInitializerImplementer(world)
        , _novelMockSetting(std::move(setting))
    {
    }
    engine::Task<> Execute(engine::CancellationSource ctx) override;

private:
    const NovelMockSetting _novelMockSetting;
};

class GameInitializer : public engine::Component {
public:
    explicit GameInitializer(InitializerSetting setting)
        : setting(std::move(setting))
    {
    }

protected:
    void Start() override;

private:
    engine::Task<> Run();
    InitializerSetting setting;
};

class GameRebooter : public engine::Component {
protected:
    void Start() override;
};

inline constexpr const char* GameInitializerSceneName = "GameInitializer";
inline constexpr const char* GameRebooterSceneName = "GameRebooter";

// Registers "GameInitializer", "GameRebooter" and "SimpleFade". With
// `firstStart`, the first start runs that routine and every restart the
// routine of `setting`.
void RegisterStartupScenes(engine::World& world, InitializerSetting setting,
                           std::optional<InitializerSetting> firstStart = std::nullopt);

}  // namespace oboro
