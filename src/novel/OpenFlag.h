#pragma once
// Holds a flag up for as long as it lives: "this dialog is open". A
// coroutine keeps one in its frame, so the flag falls on every way out,
// cancellation included.

namespace oboro {

class OpenFlag {
public:
    explicit OpenFlag(bool& flag)
        : _flag(flag)
    {
        _flag = true;
    }
    ~OpenFlag() { _flag = false; }
    OpenFlag(const OpenFlag&) = delete;
    OpenFlag& operator=(const OpenFlag&) = delete;

private:
    bool& _flag;
};

}  // namespace oboro
