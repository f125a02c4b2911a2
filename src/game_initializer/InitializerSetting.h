#pragma once
// The start-up settings asset: which routine runs at start, and their
// settings. Stored as a JSON data file among the resources:
//
//     {"type": 0, "mainSetting": {}, "novelMockSetting": {"chapterPath": "NovelData/Chapter0", "id": 0}}
//
// type 0 is the normal start (title, then the remembered chapter), 1 the
// development start straight into a chapter and line.

#include <string>
#include <string_view>

namespace oboro {

enum class GameInitializerType : int { Main = 0, NovelMock = 1 };

struct MainSetting {
    // Not part of the stored asset: only code can set it, at run time.
    bool SkipTitle = false;
};

struct NovelMockSetting {
    std::string chapterPath;
    int id = 0;
};

class InitializerSetting {
public:
    static constexpr std::string_view ResourcePath = "Settings/InitializerSetting";

    static InitializerSetting Create(GameInitializerType type, oboro::MainSetting mainSetting,
                                     oboro::NovelMockSetting novelMockSetting);
    // Reads the asset's JSON text; std::runtime_error names a bad field.
    static InitializerSetting FromJson(std::string_view text);

    GameInitializerType Type() const { return type; }
    oboro::MainSetting& MainSetting() { return mainSetting; }
    const oboro::MainSetting& MainSetting() const { return mainSetting; }
    const oboro::NovelMockSetting& NovelMockSetting() const { return novelMockSetting; }

private:
    GameInitializerType type = GameInitializerType::Main;
    oboro::MainSetting mainSetting;
    oboro::NovelMockSetting novelMockSetting;
};

}  // namespace oboro
