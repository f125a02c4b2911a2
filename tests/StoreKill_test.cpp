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
#include "engine/resources/Thumbnail.h"
#include "novel/SaveSlots.h"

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

// Starts a child that writes generations for ever (`writeForEver(data,
// first, pipe)`), kills it at a random moment, and hands `check` the last
// generation it reported complete; `kills` times, each child starting at the
// generation after the last one reported, so every file stays at `done` or
// one after. Returns the last generation done.
template <class WriteForEverFn, class Check>
int KillRepeatedly(const std::filesystem::path& data, int kills, WriteForEverFn writeForEver, Check check)
{
    std::mt19937 random(20261224);
    int done = 0;  // the last generation a child reported complete
    for (int kill = 0; kill < kills; ++kill) {
        int pipes[2];
        EXPECT_EQ(::pipe(pipes), 0);
        pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            ::close(pipes[0]);
            writeForEver(data, done + 1, pipes[1]);
        }
        ::close(pipes[1]);
        // Let the child finish 0 to 2 generations, then kill it somewhere in
        // the next one, after a random stretch of work of our own.
        int wanted = static_cast<int>(random() % 3);
        for (int i = 0; i < wanted; ++i) {
            int generation = 0;
            EXPECT_EQ(::read(pipes[0], &generation, sizeof generation), static_cast<ssize_t>(sizeof generation));
            done = generation;
        }
        volatile unsigned spin = 0;
        for (unsigned i = random() % 200'000; i > 0; --i) {
            spin = spin + i;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << status;
        // Generations it completed but we had not read yet.
        for (int generation = 0; ::read(pipes[0], &generation, sizeof generation) == sizeof generation;) {
            done = generation;
        }
        ::close(pipes[0]);

        SCOPED_TRACE("kill " + std::to_string(kill) + " after generation " + std::to_string(done));
        check(done);
        std::vector<std::string> left = Leftovers(data);
        EXPECT_TRUE(left.empty()) << left.front();
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    return done;
}

TEST(StoreKill, EveryStoredFileIsOldOrNewAfterAKillAtAnyMoment)
{
    // In memory: a kill tests the order of the renames, not the disk, and
    // synced writes to a disk would make the few hundred kills take seconds.
    engine::TemporaryFolder folder(engine::TemporaryPlace::MemoryWhenAvailable);
    const auto data = folder / "data";
    engine::LogCapture log;
    const int kills = 300;
    int done = KillRepeatedly(data, kills, WriteForEver, [&](int done) {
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
    });
    EXPECT_EQ(engine::StoredFileReport::Recoveries().size(), 0u);
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
    }
    EXPECT_GT(done, kills / 3) << "the child rarely finished a generation";
}

// The picture of a generation: its width tells which one it is.
int PictureWidth(int generation) { return 8 + generation % 32; }

[[noreturn]] void SaveSlotForEver(const std::filesystem::path& data, int first, int pipe)
{
    engine::Log::SetStandardErrorEnabled(false);
    JsonClient::UseDataFolder(data);
    for (int generation = first;; ++generation) {
        ReadingSnapshot snapshot;
        snapshot.ChapterPath = "NovelData/Chapter3";
        snapshot.LineID = generation;
        snapshot.Backlog.assign(static_cast<std::size_t>(generation % 5), {"霧谷", "行こう"});
        engine::ThumbnailLayer layer{{}, {0.2f, 0.3f, 0.5f, 1}, 0, 0, 1080, 1920, 1};
        std::string png = engine::ComposeThumbnailPng(std::span(&layer, 1), {1080, 1920}, PictureWidth(generation), 16);
        SaveSlots::WriteSlotWithPicture(3, snapshot, "2027/01/03 21:40", png);
        if (::write(pipe, &generation, sizeof generation) != sizeof generation) {
            std::_Exit(3);
        }
    }
}

TEST(StoreKill, ASaveSlotIsOldOrNewWithItsOwnPictureAfterAKillAtAnyMoment)
{
    engine::TemporaryFolder folder(engine::TemporaryPlace::MemoryWhenAvailable);
    const auto data = folder / "data";
    engine::LogCapture log;
    const int kills = 200;
    int done = KillRepeatedly(data, kills, SaveSlotForEver, [&](int done) {
        JsonClient::UseDataFolder(data);
        SaveSlots::SlotInfo slot = SaveSlots::ReadSlot(3);
        if (done == 0 && slot.State == SaveSlots::SlotState::Empty) {
            return;  // killed before the first save ever ended
        }
        ASSERT_EQ(slot.State, SaveSlots::SlotState::Saved) << slot.Problem;
        int line = slot.Snapshot->LineID;
        EXPECT_TRUE(line == done || line == done + 1) << "the slot holds " << line;
        EXPECT_EQ(slot.Snapshot->Backlog.size(), static_cast<std::size_t>(line % 5));
        ASSERT_FALSE(slot.Thumbnail.empty()) << "the slot's picture is missing";
        std::optional<std::pair<int, int>> size = engine::PngSize(engine::ReadWholeFile(slot.Thumbnail));
        ASSERT_TRUE(size);
        EXPECT_EQ(size->first, PictureWidth(line)) << "the picture of another save";
    });
    // A save killed between its picture and its record leaves that picture
    // behind; the next save that gets through removes every picture but its
    // own and its previous generation's.
    JsonClient::UseDataFolder(data);
    ReadingSnapshot last;
    last.ChapterPath = "NovelData/Chapter3";
    last.LineID = done + 2;
    engine::ThumbnailLayer layer{{}, {0.2f, 0.3f, 0.5f, 1}, 0, 0, 1080, 1920, 1};
    SaveSlots::WriteSlotWithPicture(3, last, "", engine::ComposeThumbnailPng(std::span(&layer, 1), {1080, 1920}, 8, 8));
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SaveSlots::ReadSlot(3).Thumbnail.parent_path())) {
        pictures += entry.path().extension() == ".png";
    }
    EXPECT_LE(pictures, 2);
    EXPECT_EQ(engine::StoredFileReport::Recoveries().size(), 0u);
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_NE(line.Level, engine::LogLevel::Error) << line.Text;
    }
    EXPECT_GT(done, kills / 3) << "the child rarely finished a save";
}

}  // namespace
}  // namespace oboro
