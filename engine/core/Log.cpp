/*
 * Sends each log line to standard error, if enabled, and then to the sinks in the order they were
 * added. Settings and sinks live in one process-wide state without a lock. LogCapture plugs into
 * it as a sink, and ReportCallbackError turns exceptions into error lines.
 */
#include "engine/core/Log.h"

#include "engine/core/Cancellation.h"

#include <cstdio>
#include <utility>

namespace engine {
namespace {

struct SinkEntry {
    int Id;
    Log::Sink Function;
};

struct LogState {
    std::vector<SinkEntry> Sinks;
    int NextId = 1;
    bool StandardError = true;
};

// Built on first use, so logging works even during static initialisation.
LogState& State()
{
    static LogState state;
    return state;
}

const char* Prefix(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "[warning] ";
    case LogLevel::Error: return "[error] ";
    }
    return "";
}

}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view text)
{
    LogState& state = State();
    if (state.StandardError) {
        // A string_view need not end in a null, so the length is passed explicitly.
        std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    }
    // A sink may remove itself while being called, so walk a copy of the ids.
    for (std::size_t i = 0; i < state.Sinks.size(); ++i) {
        // The copy keeps the callable alive if the call erases its own entry or makes the vector
        // reallocate.
        auto function = state.Sinks[i].Function;
        function(level, text);
    }
}

void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }

int AddSink(Sink sink)
{
    LogState& state = State();
    // Ids are not reused, so removing a stale id does nothing.
    int id = state.NextId++;
    state.Sinks.push_back({id, std::move(sink)});
    return id;
}

void RemoveSink(int id)
{
    auto& sinks = State().Sinks;
    std::erase_if(sinks, [id](const SinkEntry& entry) { return entry.Id == id; });
}

void SetStandardErrorEnabled(bool enabled) { State().StandardError = enabled; }

}  // namespace Log

LogCapture::LogCapture()
    : _previousStandardError(State().StandardError)
{
    // The sink holds this, so the destructor must remove it.
    _sinkId = Log::AddSink([this](LogLevel level, std::string_view text) {
        _lines.push_back({level, std::string(text)});
    });
    Log::SetStandardErrorEnabled(false);
}

LogCapture::~LogCapture()
{
    Log::RemoveSink(_sinkId);
    Log::SetStandardErrorEnabled(_previousStandardError);
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const
{
    for (const LogLine& line : _lines) {
        // Matches the whole text, not a part of it.
        if (line.Level == level && line.Text == text) {
            return true;
        }
    }
    return false;
}

void ReportCallbackError(std::string_view place, const std::exception_ptr& error) noexcept
{
    // Rethrowing a null exception_ptr is undefined.
    if (!error) {
        return;
    }
    try {
        // Rethrowing recovers the type; cancellation is caught first and dropped.
        std::rethrow_exception(error);
    } catch (const OperationCanceled&) {
    } catch (const std::exception& exception) {
        Log::Error(std::string(place) + ": " + exception.what());
    } catch (...) {
        Log::Error(std::string(place) + ": an error of an unknown type.");
    }
}

}  // namespace engine
