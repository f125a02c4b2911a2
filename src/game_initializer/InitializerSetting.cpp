/*
 * Builds the start-up settings from values in code or from JSON text. Both ways fill a default
 * object, so a field the JSON leaves out keeps its default. Parse errors and bad fields are
 * rethrown as std::runtime_error, so a caller has one type to catch for them.
 */
#include "game_initializer/InitializerSetting.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "utils/JsonValues.h"

namespace oboro {

InitializerSetting InitializerSetting::Create(GameInitializerType type, oboro::MainSetting mainSetting,
                                              oboro::NovelMockSetting novelMockSetting)
{
    InitializerSetting setting;
    setting.type = type;
    setting.mainSetting = mainSetting;
    setting.novelMockSetting = std::move(novelMockSetting);
    return setting;
}

InitializerSetting InitializerSetting::FromJson(std::string_view text)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("The start-up settings are not JSON: ") + error.what());
    }
    // The prefix in `where` completes the reported name: "novelMockSetting." and "id" give
    // "novelMockSetting.id". A value that is not an object contains nothing, so its fields are
    // skipped too.
    auto field = [&](const nlohmann::json& object, const char* name, auto& target, const char* where) {
        if (!object.contains(name)) {
            return;
        }
        try {
            // Checked: a plain conversion of 1e300 to an int is undefined.
            ReadJsonValue(object.at(name), target, std::string(where) + name);
        } catch (const JsonValueError& error) {
            throw std::runtime_error(std::string("The start-up settings have a bad \"") + where + name + "\": " +
                                     error.what() + ".");
        }
    };
    InitializerSetting setting;
    int type = 0;
    field(json, "type", type, "");
    // The number is not checked against the known types here; 7 passes and is refused later by
    // GameInitializerImplementer::Create.
    setting.type = static_cast<GameInitializerType>(type);
    if (json.contains("novelMockSetting")) {
        const nlohmann::json& mock = json.at("novelMockSetting");
        field(mock, "chapterPath", setting.novelMockSetting.chapterPath, "novelMockSetting.");
        field(mock, "id", setting.novelMockSetting.id, "novelMockSetting.");
    }
    return setting;
}

}  // namespace oboro
