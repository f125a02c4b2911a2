#pragma once
// The receiver side of the script's stage-effect methods.
//
// A receiver is a component on the method invoker's object. For every method
// the presenter does not handle itself, the invoker calls OnReceive on each
// receiver; a receiver compares the name with its own (exactly, case
// included) and ignores the rest with a completed task. The returned task is
// how long the script waits: effects that run alongside the story are
// started detached and a completed task is returned; immediate actions are
// done before returning; the chapter title card returns the card's task.
//
// OnReceive reads its arguments before it starts anything and throws
// ScriptError (ScriptArguments.h) for a missing, empty or malformed one;
// the invoker logs that and goes on with the other receivers.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Task.h"

namespace oboro {

class IReceiveMessage {
public:
    virtual ~IReceiveMessage() = default;
    // Prepares the receiver for a new chapter run; safe to repeat.
    virtual void Init() = 0;
    virtual engine::Task<> OnReceive(std::string_view methodName, const std::vector<std::string>& args) = 0;
};

// An already completed task.
engine::Task<> CompletedTask();

}  // namespace oboro
