#pragma once
// What the novel screen is opened with: the chapter and the line to start at.

#include <optional>
#include <string>

#include "novel/model/ReadingSnapshot.h"

namespace oboro {

struct NovelArgument {
    std::string ChapterPath;
    int ID = 0;
    // A reading state to open instead (continue at the line): its chapter
    // and line, the stage and the stores as they were there.
    std::optional<ReadingSnapshot> Resume;
};

inline constexpr const char* NovelSceneName = "Novel";

}  // namespace oboro
