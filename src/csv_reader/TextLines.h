#pragma once
// Lines of a text, the way the chapter files are read: a line ends at LF, CR
// or CR LF, and the last line needs no terminator. So "a\nb" and "a\nb\n"
// are both the two lines "a" and "b", "" has no line at all, and "a\n\n"
// has a second line that is empty.
//
// Each line is found with two memchr scans, and the next LF is remembered,
// so a file with CR-only line ends is still read in one pass.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace oboro {

class TextLines {
public:
    explicit TextLines(std::string_view text)
        : _text(text)
    {
    }

    // Sets `line` to the next line without its terminator; false when the
    // text is exhausted.
    bool Next(std::string_view& line)
    {
        if (_position >= _text.size()) {
            return false;
        }
        const char* begin = _text.data() + _position;
        std::size_t rest = _text.size() - _position;
        if (!_nextLineFeedKnown || _nextLineFeed < _position) {
            _nextLineFeedKnown = true;
            const void* found = std::memchr(begin, '\n', rest);
            _nextLineFeed = found ? static_cast<std::size_t>(static_cast<const char*>(found) - _text.data())
                                  : _text.size();
        }
        std::size_t end = _nextLineFeed;
        if (const void* carriage = std::memchr(begin, '\r', end - _position)) {
            end = static_cast<std::size_t>(static_cast<const char*>(carriage) - _text.data());
        }
        line = _text.substr(_position, end - _position);
        _position = end + 1;
        if (end < _text.size() && _text[end] == '\r' && _position < _text.size() && _text[_position] == '\n') {
            ++_position;
        }
        ++_lineNumber;
        return true;
    }

    // The 1-based number of the line last returned.
    int LineNumber() const { return _lineNumber; }

private:
    std::string_view _text;
    std::size_t _position = 0;
    // Position of the next LF at or after _position (or the text's size),
    // once known; stale when it is below _position.
    std::size_t _nextLineFeed = 0;
    bool _nextLineFeedKnown = false;
    int _lineNumber = 0;
};

}  // namespace oboro
