#pragma once
// The story's names, for typesetting: every speaker label of the speaker
// table (without its "：") and every name it gives, so that a line of text
// never breaks inside "霧谷千景" or "屋台の主人".

#include <memory>
#include <string>
#include <vector>

namespace oboro {

// Made once; the longest first. Placeholders such as "???" are left out.
std::shared_ptr<const std::vector<std::u32string>> StoryNames();

}  // namespace oboro
