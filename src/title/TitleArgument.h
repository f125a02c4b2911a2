#pragma once
// What the title screen is opened with. Its results are the "Chapter"
// preference it may write and, through OnStarted, how the player left it.

#include <functional>

namespace oboro {

struct TitleArgument {
    // Called as the title ends: true when the start button ended it (the
    // story continues where it was), false for a chapter picked.
    std::function<void(bool continues)> OnStarted;
};

inline constexpr const char* TitleSceneName = "Title";

}  // namespace oboro
