#pragma once
// What the novel screen is opened with: the chapter and the line to start at.

#include <string>

namespace oboro {

struct NovelArgument {
    std::string ChapterPath;
    int ID = 0;
};

inline constexpr const char* NovelSceneName = "Novel";

}  // namespace oboro
