#pragma once
// The runtime log: info, warning and error lines.
//
// Lines go to every installed sink in the order the sinks were added. The
// default sink writes to standard error; the presentation layer adds a file
// sink in the data folder, and tests install a LogCapture to read the lines.
// Frame-loop thread only, like everything in the core.
//
// A line is one line of plain text whatever it quotes: lines often quote
// what came from a file (a stored key or value, a path, a script's text),
// and a newline there would forge a line of its own, an escape sequence
// would drive the terminal. So every sink gets the text with control
// characters escaped (EscapeForLog).

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel Level;
    std::string Text;
};

// The text with every control character written out: "\n", "\r", "\t",
// "\x1b" for the other C0 characters and DEL, "\u009b" for C1 ones, and
// "\xff" for each byte that is not part of valid UTF-8. Everything else,
// Japanese text included, stays as it is.
std::string EscapeForLog(std::string_view text);

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);

using Sink = std::function<void(LogLevel, std::string_view)>;
// Returns an id for RemoveSink.
int AddSink(Sink sink);
void RemoveSink(int id);
// The standard-error sink is on by default; tests may switch it off to keep
// their output quiet.
void SetStandardErrorEnabled(bool enabled);
}  // namespace Log

// The one policy for errors thrown by game callbacks (stream subscribers,
// click handlers, lifecycle hooks and updates, tween actions, detached
// tasks): the error is logged as an error line naming its place,
// "<place>: <message>", and the game goes on. A cancellation is not an
// error and is dropped. Nothing that delivers to many callbacks stops at
// one that throws.
void ReportCallbackError(std::string_view place, const std::exception_ptr& error) noexcept;

// Runs a callback under that policy; returns whether it ended normally.
template <class Function>
bool Guarded(std::string_view place, Function&& function) noexcept
{
    try {
        function();
        return true;
    } catch (...) {
        ReportCallbackError(place, std::current_exception());
        return false;
    }
}

// Collects every line written while it exists (and silences standard error).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return _lines; }
    bool Contains(LogLevel level, std::string_view text) const;
    void Clear() { _lines.clear(); }

private:
    std::vector<LogLine> _lines;
    int _sinkId;
    bool _previousStandardError;
};

}  // namespace engine
