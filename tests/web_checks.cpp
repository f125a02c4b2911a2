// Checks of what the browser build does differently, run on that build
// under Node.js (./test: node build-web/game/bin/oboro-web-checks.js):
//   - the compatibility <charconv> reads and writes floating-point numbers
//     as the C++ library does (the cases below hold on the desktop too);
//   - coroutines hand over by tail calls, and an exception thrown after a
//     wait reaches the task that awaits it (exceptions are on);
//   - the advertising scheduler without a worker runs its jobs in due-time
//     order, ties in posting order, a job's own posts after the jobs already
//     due, on the manual clock and on the frame loop alike;
//   - stored files keep their previous generation and check files on the
//     browser's file system (no hard links there: the copy is taken), and a
//     flipped bit brings the previous generation back.
// Prints every failed check and exits 1 if any failed.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/advertising/AdScheduler.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/storage/FileCheck.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"

namespace {

int failures = 0;

void Check(bool condition, const std::string& what)
{
    if (!condition) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

void CheckFromChars()
{
    struct Case {
        std::string_view Text;
        bool Parses;
        double Value;
        std::size_t Consumed;
    };
    const Case cases[] = {
        {"1.5", true, 1.5, 3},          {"-2", true, -2, 2},        {"1e3", true, 1000, 3},
        {"0.25xyz", true, 0.25, 4},     {"12abc", true, 12, 2},     {"0x10", true, 0, 1},
        {"+1", false, 0, 0},            {" 1", false, 0, 0},        {"", false, 0, 0},
        {"abc", false, 0, 0},           {"-", false, 0, 0},         {".5", true, 0.5, 2},
    };
    for (const Case& c : cases) {
        double value = -99;
        auto [end, error] = std::from_chars(c.Text.data(), c.Text.data() + c.Text.size(), value);
        std::string name = "from_chars(\"" + std::string(c.Text) + "\")";
        if (c.Parses) {
            Check(error == std::errc(), name + " parses");
            Check(value == c.Value, name + " gives " + std::to_string(c.Value) + ", not " + std::to_string(value));
            Check(static_cast<std::size_t>(end - c.Text.data()) == c.Consumed, name + " stops after " +
                  std::to_string(c.Consumed) + " characters");
        } else {
            Check(error == std::errc::invalid_argument, name + " is refused");
            Check(value == -99, name + " leaves the value alone");
        }
    }
    double huge = 0;
    std::string_view tooLarge = "1e999";
    Check(std::from_chars(tooLarge.data(), tooLarge.data() + tooLarge.size(), huge).ec == std::errc::result_out_of_range,
          "from_chars(\"1e999\") is out of range");
    float single = 0;
    std::string_view three = "3.25";
    Check(std::from_chars(three.data(), three.data() + three.size(), single).ec == std::errc() && single == 3.25f,
          "from_chars reads a float");
    double infinity = 0;
    std::string_view inf = "inf";
    Check(std::from_chars(inf.data(), inf.data() + inf.size(), infinity).ec == std::errc() && std::isinf(infinity),
          "from_chars(\"inf\")");
}

void CheckToChars()
{
    for (double value : {0.1, 1.0 / 3, 2.5, -7.0, 1e20, 123456.789, 5e-324}) {
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        double back = 0;
        std::from_chars(buffer, end, back);
        Check(error == std::errc() && back == value, "to_chars(" + std::string(buffer, end) + ") reads back the same");
    }
    char buffer[64];
    auto shortest = std::to_chars(buffer, buffer + sizeof buffer, 0.1);
    Check(std::string(buffer, shortest.ptr) == "0.1", "to_chars(0.1) is the shortest text, \"0.1\"");
    char small[2];
    Check(std::to_chars(small, small + sizeof small, 1.25).ec == std::errc::value_too_large,
          "to_chars into too small a buffer says so");
}

engine::Task<int> FailsAfterAWait()
{
    co_await engine::Delay(0.1);
    throw std::runtime_error("after the wait");
}

void CheckCoroutinesAndExceptions()
{
    engine::FrameLoop loop;
    engine::DeterministicDriver driver(loop);
    std::string caught;
    int chain = 0;
    auto task = engine::Async([&]() -> engine::Task<> {
        // A long chain of awaits that complete at once: the hand-overs are
        // tail calls, so the stack does not grow with it.
        for (int i = 0; i < 20000; ++i) {
            chain += co_await engine::Async([i]() -> engine::Task<int> { co_return i % 2; });
        }
        try {
            co_await FailsAfterAWait();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    driver.RunUntilDone(task, 5);
    Check(chain == 10000, "twenty thousand awaits completed (" + std::to_string(chain) + ")");
    Check(caught == "after the wait", "the exception thrown after a wait reached the awaiting task");
}

void CheckAdScheduler()
{
    // Manual clock: the calls that make jobs due run them before returning.
    {
        engine::AdScheduler scheduler(engine::AdClock::Manual);
        std::string order;
        scheduler.Post(0.5, [&] { order += "A"; });
        scheduler.Post(0.2, [&] {
            order += "B";
            scheduler.Post(0, [&] { order += "D"; });
        });
        scheduler.Post(0.2, [&] { order += "C"; });
        scheduler.Post(0, [&] { order += "0"; });
        Check(order == "0", "a job due at once runs inside its Post (" + order + ")");
        scheduler.Advance(0.3);
        Check(order == "0BCD", "due jobs ran by time, ties in posting order, a job's post after them (" + order + ")");
        scheduler.Post(0, [] { throw std::runtime_error("job"); });
        scheduler.Advance(0.3);
        Check(order == "0BCDA" && scheduler.FailedJobCount() == 1, "a job that throws is counted and the rest run");
    }
    // Steady clock: the frame loop runs what is due when it asks.
    {
        engine::AdScheduler scheduler(engine::AdClock::Steady);
        std::string order;
        scheduler.Post(0, [&] { order += "1"; });
        scheduler.Post(3600, [&] { order += "late"; });
        scheduler.Post(0, [&] { order += "2"; });
        Check(order.empty(), "nothing runs before the frame loop asks");
        scheduler.RunDueJobsOnFrameLoop();
        Check(order == "12", "the due jobs ran in posting order, the later one waits (" + order + ")");
    }
}

}  // namespace

void CheckStoredFiles()
{
    const std::filesystem::path folder = "/tmp/oboro-web-checks";
    std::filesystem::remove_all(folder);
    {
        engine::PreferenceStore store(folder);
        store.SetString("Chapter", "NovelData/Chapter1");
        store.Save();
        store.SetString("Chapter", "NovelData/Chapter2");
        store.Save();
    }
    for (const char* name : {"preferences.json.check", "Previous/preferences.json", "Previous/preferences.json.check"}) {
        Check(std::filesystem::exists(folder / name), std::string("stored files: ") + name + " is written");
    }
    Check(engine::PreferenceStore(folder).GetString("Chapter") == "NovelData/Chapter2", "stored files: the store reads back");
    std::string bytes = engine::ReadWholeFile(folder / "preferences.json");
    bytes[bytes.find("Chapter2") + 7] = '3';  // one flipped bit: '2' to '3'
    engine::WriteFileAtomically(folder / "preferences.json", bytes);
    engine::LogCapture log;  // the restoration's error line is expected
    Check(engine::PreferenceStore(folder).GetString("Chapter") == "NovelData/Chapter1",
          "stored files: a flipped bit brings the previous generation back");
    Check(log.Lines().size() == 1, "stored files: the restoration is logged once");
    engine::StoredFileReport::Clear();
    std::filesystem::remove_all(folder);
}

int main()
{
    CheckFromChars();
    CheckToChars();
    CheckCoroutinesAndExceptions();
    CheckAdScheduler();
    CheckStoredFiles();
    if (failures > 0) {
        std::printf("web checks: %d failed\n", failures);
        return 1;
    }
    std::printf("web checks: all passed\n");
    return 0;
}
