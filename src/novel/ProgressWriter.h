#pragma once
// Writes the reading progress (the continue state, the read lines, save
// slots with their thumbnails) off the frame thread.
//
// Each write is posted under a name; a write not yet started is replaced by
// a later one of the same name (only the newest continue state matters), and
// writes of different names run in the order they were first posted, but a
// write posted WriteOrder::First (the player's own save, which the player
// waits for) goes before every ordinary one not yet started. The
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

enum class WriteOrder { Queued, First };

class ProgressWriter {
public:
    ProgressWriter();
    ~ProgressWriter();
    ProgressWriter(const ProgressWriter&) = delete;
    ProgressWriter& operator=(const ProgressWriter&) = delete;

    void Post(std::string name, std::function<void()> write, WriteOrder order = WriteOrder::Queued);
    // Waits until every write posted so far is done.
    void Drain();
    // Writes posted and not finished.
    bool IsBusy() const;
    // False where writes run inside Post, on the frame thread: work that is
    // only worth doing ahead of time off that thread is then left undone.
    static constexpr bool WritesAside()
    {
#ifdef __EMSCRIPTEN__
        return false;
#else
        return true;
#endif
    }

private:
    void Run();
    void LogFailures();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    struct Pending {
        std::string Name;
        std::function<void()> Write;
        WriteOrder Order = WriteOrder::Queued;
    };
    std::vector<Pending> _pending;
    std::vector<std::string> _failures;
    bool _writing = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace oboro
