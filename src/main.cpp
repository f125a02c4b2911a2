// The game program. For now it opens the demo scene; see demo/DemoScene.h.

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "demo/DemoScene.h"
#include "engine/app/Application.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

int main(int argc, char** argv)
{
    try {
        engine::ApplicationOptions options = engine::ApplicationOptions::Parse(argc, argv, OBORO_RESOURCE_DIR);
        engine::Application application(std::move(options));
        // The game's scrambled stores sit on the application's store and folder.
        oboro::EncryptedPreferences::UseStore(&application.Preferences());
        oboro::JsonClient::UseDataFolder(application.Folders().PersistentData());
        oboro::demo::RegisterScenes(application);
        int status = application.Run(oboro::demo::DemoSceneName);
        oboro::EncryptedPreferences::UseStore(nullptr);
        return status;
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "oboro: %s\n", error.what());
        return 1;
    }
}
