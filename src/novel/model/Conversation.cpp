#include "novel/model/Conversation.h"

#include <charconv>
#include <stdexcept>

namespace oboro {
namespace {

constexpr std::string_view IdeographicSpace = "\xE3\x80\x80";

std::string_view TrimQuotesAndSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == '"' || text.front() == ' ')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == '"' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return text;
}

// An ideographic space is three UTF-8 bytes and has to be matched and removed as a unit, since a
// single byte of it may belong to another character. Each loop tests both kinds again after every
// removal, so mixed runs disappear too.
std::string_view TrimSpacesAndIdeographicSpaces(std::string_view text)
{
    for (;;) {
        if (text.starts_with(' ')) {
            text.remove_prefix(1);
        } else if (text.starts_with(IdeographicSpace)) {
            text.remove_prefix(IdeographicSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with(IdeographicSpace)) {
            text.remove_suffix(IdeographicSpace.size());
        } else {
            break;
        }
    }
    return text;
}

bool IsNumberWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

ConversationMethod::ConversationMethod(std::string_view methodText)
{
    std::size_t open = methodText.find('(');
    // Without a parenthesis `open` is npos, and substr(0, npos) takes the whole text as the name.
    Name = std::string(TrimQuotesAndSpaces(methodText.substr(0, open)));

    std::string_view span;
    if (open != std::string_view::npos) {
        std::size_t close = methodText.rfind(')');
        // In "X)a(" the last ')' comes before the first '(', so the span stays empty.
        if (close != std::string_view::npos && close > open) {
            span = methodText.substr(open, close - open + 1);
        }
    }
    while (span.starts_with('(')) {
        span.remove_prefix(1);
    }
    while (span.ends_with(')')) {
        span.remove_suffix(1);
    }
    // The body runs at least once, so an empty span still yields one empty argument; "a::b" yields
    // "a", "" and "b".
    for (std::size_t start = 0;;) {
        std::size_t colon = span.find(':', start);
        std::string_view part = span.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        Args.emplace_back(TrimSpacesAndIdeographicSpaces(part));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
}

const ConversationMethod* Conversation::FindMethod(std::string_view name) const
{
    for (const ConversationMethod& method : Methods) {
        if (method.Name == name) {
            return &method;
        }
    }
    return nullptr;
}

std::string_view FindUnclosedCall(std::string_view cell)
{
    for (std::size_t start = 0; start <= cell.size();) {
        std::size_t semicolon = cell.find(';', start);
        std::string_view piece =
            cell.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
        std::size_t open = piece.find('(');
        if (open != std::string_view::npos) {
            std::size_t close = piece.rfind(')');
            if (close == std::string_view::npos || close < open) {
                return piece;
            }
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        start = semicolon + 1;
    }
    return {};
}

std::vector<ConversationMethod> ParseMethods(std::string_view cell)
{
    std::vector<ConversationMethod> methods;
    if (cell.empty()) {
        return methods;
    }
    for (std::size_t start = 0;;) {
        std::size_t semicolon = cell.find(';', start);
        std::string_view piece =
            cell.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
        if (!piece.empty()) {
            methods.emplace_back(piece);
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        start = semicolon + 1;
    }
    return methods;
}

int ParseScriptInteger(std::string_view text, std::string_view what)
{
    std::string_view digits = text;
    while (!digits.empty() && IsNumberWhiteSpace(digits.front())) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && IsNumberWhiteSpace(digits.back())) {
        digits.remove_suffix(1);
    }
    // from_chars takes a minus but not a plus.
    if (digits.starts_with('+') && !(digits.size() > 1 && (digits[1] == '-' || digits[1] == '+'))) {
        // "+7" goes on as "7". "+-1" keeps its plus, because "-1" alone would be accepted.
        digits.remove_prefix(1);
    }
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range(std::string(what) + " \"" + std::string(text) + "\" is too large for an integer");
    }
    // from_chars stops quietly at the first character it can't use: "1.5" gives 1 with `end` at
    // the dot, so only reaching the end of the text proves a whole number.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument(std::string(what) + " \"" + std::string(text) + "\" is not an integer");
    }
    return value;
}

}  // namespace oboro
