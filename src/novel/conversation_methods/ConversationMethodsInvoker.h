#pragma once
// Hands a script method to every receiver on the invoker's own object.
//
// The receiver set is looked up afresh on every call: the components of this
// object that implement IReceiveMessage, in the order they were added, that
// are enabled, while the object is active (an inactive object has none).
// Receivers on other objects, children included, are never called.
//
// Execute calls OnReceive on each receiver in turn and completes when every
// returned task has completed; it fails with the first failure among them.
// A receiver whose call throws (a missing or bad argument) is logged as a
// script error with the chapter and line given, and the others still get the
// message. The invoker keeps nothing between calls.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Task.h"
#include "engine/scene/GameObject.h"
#include "novel/conversation_methods/IReceiveMessage.h"

namespace oboro {

// Where a method comes from, for the log.
struct ScriptLocation {
    std::string_view ChapterPath;
    int LineId = 0;
};

class ConversationMethodsInvoker : public engine::Component {
public:
    void Init();
    engine::Task<> Execute(std::string methodName, std::vector<std::string> args, ScriptLocation location = {});

    // The current receiver set (see above).
    std::vector<IReceiveMessage*> Receivers() const;
};

}  // namespace oboro
