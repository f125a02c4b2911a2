#pragma once
// Writes the reading progress (the continue state, the read lines, save
// slots with their thumbnails) off the frame thread.
//
// Each write is posted under a name; a write not yet started is replaced by
// a later one of the same name (only the newest continue state matters), and
// writes of different names run in the order they were first posted. The
// writes themselves go through the stores' own atomic writes (JsonClient),
// so a kill at any moment leaves the old content or the new.
//
// Failures are kept and logged on the frame thread at the next Post or
// Drain. The destructor finishes every write posted. Where the build has no
// threads (the browser) a write runs inside Post.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace oboro {

class ProgressWriter {
public:
    ProgressWriter();
    ~ProgressWriter();
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    void Post(std::string name, std::function<void()> write);
    // Waits until every write posted so far is done.
    void Drain();
    // Writes posted and not finished.
    bool IsBusy() const;

private:
    void Run();
    void LogFailures();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::vector<std::pair<std::string, std::function<void()>>> _pending;
    std::vector<std::string> _failures;
    bool _writing = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace oboro
