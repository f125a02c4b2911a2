#include "engine/core/Log.h"

#include "engine/core/Cancellation.h"
#include "engine/core/Utf8.h"

#include <cstdio>
#include <mutex>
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

// Lines come from the frame thread and now and then from a worker (a save
// written off the frame thread that fails): one line at a time reaches the
// sinks. Recursive, so a sink may log or remove itself.
std::recursive_mutex& Guard()
{
    static std::recursive_mutex guard;
    return guard;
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

bool NeedsEscape(std::string_view text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string EscapeForLog(std::string_view text)
{
    if (!NeedsEscape(text)) {
        return std::string(text);
    }
    std::string escaped;
    escaped.reserve(text.size() + 8);
    char buffer[8];
    for (std::size_t offset = 0, length = 0; offset < text.size(); offset += length) {
        auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 0x80) {
            length = 1;
            if (byte == '\n') {
                escaped += "\\n";
            } else if (byte == '\r') {
                escaped += "\\r";
            } else if (byte == '\t') {
                escaped += "\\t";
            } else if (byte < 0x20 || byte == 0x7F) {
                std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
                escaped += buffer;
            } else {
                escaped += static_cast<char>(byte);
            }
            continue;
        }
        char32_t codePoint = DecodeUtf8(text, offset, length);
        if (codePoint == U'\uFFFD' && text.substr(offset, length) != "\xEF\xBF\xBD") {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
            escaped += buffer;
        } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(codePoint));
            escaped += buffer;
        } else {
            escaped.append(text.substr(offset, length));
        }
    }
    return escaped;
}

namespace Log {

void Write(LogLevel level, std::string_view raw)
{
    // Lines that need no escape (nearly all) are passed on as they are.
    std::string escapedText;
    std::string_view text = raw;
    if (NeedsEscape(raw)) {
        escapedText = EscapeForLog(raw);
        text = escapedText;
    }
    std::lock_guard lock(Guard());
    LogState& state = State();
    if (state.StandardError) {
        std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    }
    // A sink may remove itself while being called, so walk a copy of the ids.
    for (std::size_t i = 0; i < state.Sinks.size(); ++i) {
        auto function = state.Sinks[i].Function;
        function(level, text);
    }
}

void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }

int AddSink(Sink sink)
{
    std::lock_guard lock(Guard());
    LogState& state = State();
    int id = state.NextId++;
    state.Sinks.push_back({id, std::move(sink)});
    return id;
}

void RemoveSink(int id)
{
    std::lock_guard lock(Guard());
    auto& sinks = State().Sinks;
    std::erase_if(sinks, [id](const SinkEntry& entry) { return entry.Id == id; });
}

void SetStandardErrorEnabled(bool enabled)
{
    std::lock_guard lock(Guard());
    State().StandardError = enabled;
}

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
