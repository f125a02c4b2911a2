#pragma once
// The receiver of "ChapterStart"(upper text, lower text): shows the chapter
// title card ("ChapterDialog") and makes the script wait until the card has
// been dismissed and its scene unloaded. The card's scene is unloaded on
// every path, also when the card fails or the line is abandoned. A card that
// is still up when another "ChapterStart" arrives (a stale run) is not
// opened twice: the second one waits for nothing and completes at once.

#include <string>

#include "novel/conversation_methods/IReceiveMessage.h"
#include "engine/scene/GameObject.h"

namespace oboro {

class ChapterProduction : public engine::Component, public IReceiveMessage {
public:
    void Init() override {}
    engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) override;
    engine::Task<> ChapterStart(std::string uppterText, std::string lowerText);

private:
    bool _showing = false;
};

}  // namespace oboro
