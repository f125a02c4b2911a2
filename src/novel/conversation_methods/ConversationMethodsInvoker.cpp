#include "novel/conversation_methods/ConversationMethodsInvoker.h"

#include <exception>

#include "engine/core/Log.h"
#include "novel/ScriptArguments.h"

namespace oboro {

// For receivers that have nothing to wait for.
engine::Task<> CompletedTask() { co_return; }

std::vector<IReceiveMessage*> ConversationMethodsInvoker::Receivers() const
{
    std::vector<IReceiveMessage*> receivers;
    if (!Object().ActiveInHierarchy()) {
        return receivers;
    }
    for (const auto& component : Object().Components()) {
        if (component->IsDestroyed() || !component->Enabled()) {
            continue;
        }
        // Casts across from the component to the interface; a component that does not implement it
        // gives null and is left out.
        if (auto* receiver = dynamic_cast<IReceiveMessage*>(component.get())) {
            receivers.push_back(receiver);
        }
    }
    return receivers;
}

void ConversationMethodsInvoker::Init()
{
    for (IReceiveMessage* receiver : Receivers()) {
        try {
            receiver->Init();
        } catch (const std::exception& error) {
            engine::Log::Error(std::string("ConversationMethodsInvoker.Init : ") + error.what());
        }
    }
}

engine::Task<> ConversationMethodsInvoker::Execute(std::string methodName, std::vector<std::string> args,
                                                   ScriptLocation location)
{
    std::vector<engine::Task<>> tasks;
    for (IReceiveMessage* receiver : Receivers()) {
        try {
            tasks.push_back(receiver->OnReceive(methodName, args));
        } catch (const std::exception& error) {
            LogScriptError(location.ChapterPath, location.LineId, methodName, error.what());
        }
    }
    if (tasks.empty()) {
        co_return;
    }
    // The script waits for the longest receiver and fails with the first
    // that fails; the others' effects run on to their end.
    try {
        co_await engine::WhenAllUntilFailure(tasks);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (...) {
        for (engine::Task<>& task : tasks) {
            if (!task.IsCompleted()) {
                std::move(task).Forget();
            }
        }
        throw;
    }
}

}  // namespace oboro
