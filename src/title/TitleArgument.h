#pragma once
// What the title screen is opened with: nothing; its one result is the
// "Chapter" preference it may write.

namespace oboro {

struct TitleArgument {};

inline constexpr const char* TitleSceneName = "Title";

}  // namespace oboro
