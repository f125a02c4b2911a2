// The kill test: a child process writes every kind of stored file in a loop
// (the preference file through the scrambled facade, a scrambled record, a
// plain record) while the parent kills it with SIGKILL at random moments, a
// few hundred times. After each kill every stored file must hold the last
// value the child reported done or the one after (never a torn file), the
// previous generations must read too, and the next start must leave no
// temporary behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/StoredFile.h"
#include "engine/storage/TemporaryFolder.h"
#include "utils/EncryptedPreferences.h"
#include "utils/JsonClient.h"

namespace oboro {
namespace {

struct Counter {
    int count = 0;
    std::vector<std::string> values;
    static constexpr auto JsonFields =
        std::make_tuple(JsonField("count", &Counter::count), JsonField("values", &Counter::values));
};

// Writes generation after generation; after each complete one, sends its
// number down the pipe. Never returns.
[[noreturn]] void WriteForEver(const std::filesystem::path& data, int first, int pipe)
{
    engine::Log::SetStandardErrorEnabled(false);
    engine::PreferenceStore store(data);
    EncryptedPreferences::UseStore(&store);
    JsonClient::UseDataFolder(data);
    for (int generation = first;; ++generation) {
        EncryptedPreferences::SetInt("NovelData/Chapter3", generation);
        EncryptedPreferences::SetString("Chapter", "NovelData/Chapter" + std::to_string(generation));
        store.Save();
        // Records grow and shrink, so a torn write would show.
        Counter counter{generation, std::vector<std::string>(static_cast<std::size_t>(generation % 7), "霧")};
        JsonClient::Save("Counter", counter, true);
        JsonClient::Save("Plain", counter, false);
        if (::write(pipe, &generation, sizeof generation) != sizeof generation) {
            std::_Exit(3);
        }
    }
}

// The generation every stored file holds, read as the game reads it; nullopt
// when a file is missing.
struct Reading {
    std::optional<int> Preference;
    std::optional<int> Scrambled;
    std::optional<int> Plain;
};

Reading ReadAll(const std::filesystem::path& data)
{
    engine::PreferenceStore store(data);
    EncryptedPreferences::UseStore(&store);
    JsonClient::UseDataFolder(data);
    Reading reading;
    if (EncryptedPreferences::HasKey("NovelData/Chapter3")) {
        reading.Preference = EncryptedPreferences::GetInt("NovelData/Chapter3");
        EXPECT_EQ(EncryptedPreferences::GetString("Chapter"), "NovelData/Chapter" + std::to_string(*reading.Preference));
    }
    for (auto [key, encrypted, target] : {std::tuple{"Counter", true, &reading.Scrambled}, std::tuple{"Plain", false, &reading.Plain}}) {
        if (auto counter = JsonClient::Load<Counter>(key, encrypted)) {
            *target = counter->count;
            EXPECT_EQ(counter->values.size(), static_cast<std::size_t>(counter->count % 7)) << key;
        }
    }
    EncryptedPreferences::UseStore(nullptr);
    return reading;
}

std::vector<std::string> Leftovers(const std::filesystem::path& data)
{
    std::vector<std::string> found;
    if (!std::filesystem::exists(data)) {
        return found;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        std::string name = entry.path().filename().string();
        if (name.find(".tmp-") != std::string::npos || name.find(".corrupt-") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST(StoreKill, EveryStoredFileIsOldOrNewAfterAKillAtAnyMoment)
{
    // In memory: a kill tests the order of the renames, not the disk, and
    // synced writes to a disk would make the few hundred kills take seconds.
    engine::TemporaryFolder folder(engine::TemporaryPlace::MemoryWhenAvailable);
    const auto data = folder / "data";
    std::mt19937 random(20261224);
    engine::LogCapture log;
    int done = 0;  // the last generation a child reported complete
    int kills = 0;
    for (; kills < 300; ++kills) {
        int pipes[2];
        ASSERT_EQ(::pipe(pipes), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipes[0]);
            WriteForEver(data, done + 1, pipes[1]);
        }
        ::close(pipes[1]);
        // The next child starts again at the generation after the last one
        // reported, so every file stays at `done` or one after.
        // Let the child finish 0 to 2 generations, then kill it somewhere in
        // the next one, after a random stretch of work of our own.
        int wanted = static_cast<int>(random() % 3);
        for (int i = 0; i < wanted; ++i) {
            int generation = 0;
            ASSERT_EQ(::read(pipes[0], &generation, sizeof generation), static_cast<ssize_t>(sizeof generation));
            done = generation;
        }
        volatile unsigned spin = 0;
        for (unsigned i = random() % 200'000; i > 0; --i) {
            spin = spin + i;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << status;
        // Generations it completed but we had not read yet.
        for (int generation = 0; ::read(pipes[0], &generation, sizeof generation) == sizeof generation;) {
            done = generation;
        }
        ::close(pipes[0]);

        SCOPED_TRACE("kill " + std::to_string(kills) + " after generation " + std::to_string(done));
        Reading reading = ReadAll(data);
        for (auto [name, value] : {std::pair{"preferences", reading.Preference}, std::pair{"scrambled record", reading.Scrambled},
                                   std::pair{"plain record", reading.Plain}}) {
            if (done == 0 && !value) {
                continue;  // killed before the first write ever ended
            }
            ASSERT_TRUE(value) << name;
            EXPECT_TRUE(*value == done || *value == done + 1) << name << " holds " << *value;
        }
        // The previous generations read as well.
        if (std::filesystem::exists(data / "Previous/preferences.json")) {
            engine::PreferenceStore previous(data / "Previous");
            EXPECT_GT(previous.Count(), 0u);
        }
        std::vector<std::string> left = Leftovers(data);
        ASSERT_TRUE(left.empty()) << left.front();
    }
    EXPECT_EQ(engine::StoredFileReport::Recoveries().size(), 0u);
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
    }
    EXPECT_GT(done, kills / 3) << "the child rarely finished a generation";
}

}  // namespace
}  // namespace oboro
