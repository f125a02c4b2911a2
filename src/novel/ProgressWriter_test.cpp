#include "novel/ProgressWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace oboro {
namespace {

// The order the writes ran in, while the first one held the writer: a newer
// write of a name replaces the older one not yet started, and the player's
// save goes before the ordinary writes waiting (but after another save).
TEST(ProgressWriterTest, APlayersSaveGoesBeforeTheWritesWaitingAndANewerWriteReplacesAnOlder)
{
    std::mutex mutex;
    std::vector<std::string> ran;
    auto record = [&](std::string what) {
        return [&, what] {
            std::lock_guard lock(mutex);
            ran.push_back(what);
        };
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    ProgressWriter writer;
    writer.Post("Hold", [&] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    writer.Post("ContinueState", record("continue 1"));
    writer.Post("ReadLines", record("read lines"));
    writer.Post("SaveSlot03", record("slot 3"), WriteOrder::First);
    writer.Post("ContinueState", record("continue 2"));
    writer.Post("SaveSlot04", record("slot 4"), WriteOrder::First);
    writer.Post("ReadLines", record("read lines again"), WriteOrder::First);
    release.set_value();
    writer.Drain();
    EXPECT_EQ(ran, (std::vector<std::string>{"slot 3", "slot 4", "read lines again", "continue 2"}));
}

}  // namespace
}  // namespace oboro
