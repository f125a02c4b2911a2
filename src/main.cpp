// The game program. For now it opens the demo scene; see demo/DemoScene.h.

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "demo/DemoScene.h"
#include "engine/app/Application.h"

int main(int argc, char** argv)
{
    try {
        engine::ApplicationOptions options = engine::ApplicationOptions::Parse(argc, argv, OBORO_RESOURCE_DIR);
        engine::Application application(std::move(options));
        oboro::demo::RegisterScenes(application);
        return application.Run(oboro::demo::DemoSceneName);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 1;
    }
}
