#pragma once
// Reading the arguments of a script method, and reporting a script error.
//
// Every handler of a method (the presenter, the choice rules, the stage-effect
// receivers) reads its arguments through these, so a position the script
// left out, an empty argument, or a value that does not parse is one kind of
// error, ScriptError, whose message names the method, the position and the
// text. The line handler logs it with the chapter and the line ID, skips the
// method and goes on with the line.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oboro {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ScriptArgs = std::vector<std::string>;

// The argument at `position`; ScriptError when it is missing or empty.
const std::string& ArgumentAt(std::string_view methodName, const ScriptArgs& args, std::size_t position);
// The argument at `position`, empty or not (a text shown as written);
// ScriptError only when the script left the position out.
const std::string& TextAt(std::string_view methodName, const ScriptArgs& args, std::size_t position);
// A decimal number (seconds), finite.
double NumberAt(std::string_view methodName, const ScriptArgs& args, std::size_t position);
// A line ID, a decimal integer.
int IdAt(std::string_view methodName, const ScriptArgs& args, std::size_t position);

// The log line of a script error, as a warning:
// "Script error: NovelData/Chapter3 line 120, Select2: <message>".
void LogScriptError(std::string_view chapterPath, int lineId, std::string_view methodName, std::string_view message);

}  // namespace oboro
