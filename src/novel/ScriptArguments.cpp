#include "novel/ScriptArguments.h"

#include <charconv>
#include <cmath>

#include "engine/core/Log.h"
#include "novel/model/Conversation.h"

namespace oboro {
namespace {

// Positions count from 0, so "Wait argument 0" is the first one.
std::string Where(std::string_view methodName, std::size_t position)
{
    return std::string(methodName) + " argument " + std::to_string(position);
}

}  // namespace

const std::string& ArgumentAt(std::string_view methodName, const ScriptArgs& args, std::size_t position)
{
    if (position >= args.size() || args[position].empty()) {
        throw ScriptError(Where(methodName, position) + " is missing");
    }
    return args[position];
}

const std::string& TextAt(std::string_view methodName, const ScriptArgs& args, std::size_t position)
{
    if (position >= args.size()) {
        throw ScriptError(Where(methodName, position) + " is missing");
    }
    return args[position];
}

double NumberAt(std::string_view methodName, const ScriptArgs& args, std::size_t position)
{
    const std::string& text = ArgumentAt(methodName, args, position);
    double value = 0;
    // from_chars takes no leading plus, so "+2" is parsed from the 2. "+-2" and a lone "+" keep
    // their plus and are refused.
    const char* begin = text.data() + (text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0);
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // The stop check refuses trailing text, as in "3s", and isfinite refuses "nan" and "inf",
    // which from_chars itself accepts.
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        throw ScriptError(Where(methodName, position) + " is not a number: \"" + text + "\"");
    }
    return value;
}

int IdAt(std::string_view methodName, const ScriptArgs& args, std::size_t position)
{
    const std::string& text = ArgumentAt(methodName, args, position);
    try {
        return ParseScriptInteger(text, Where(methodName, position));
    } catch (const std::exception& error) {
        // Gives the parser's exceptions the one type that callers of these readers catch.
        throw ScriptError(error.what());
    }
}

void LogScriptError(std::string_view chapterPath, int lineId, std::string_view methodName, std::string_view message)
{
    engine::Log::Warning("Script error: " + std::string(chapterPath) + " line " + std::to_string(lineId) + ", " +
                         std::string(methodName) + ": " + std::string(message));
}

}  // namespace oboro
