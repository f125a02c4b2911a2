// Reading and playing a generated 100,000-line chapter, against the floor of
// a plain line split of the same text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "csv_reader/CsvReader.h"
#include "csv_reader/TextLines.h"
#include "engine/core/FrameDriver.h"
#include "engine/core/Log.h"
#include "engine/storage/PreferenceStore.h"
#include "engine/storage/TemporaryFolder.h"
#include "novel/model/ChapterPlayer.h"
#include "novel/model/HeadlessReader.h"
#include "utils/EncryptedPreferences.h"

namespace {

constexpr int LineCount = 100'000;

// Lines like the story's: mostly narration and dialogue, a portrait change
// every tenth line, music every fiftieth, a sound and a method or two now
// and then.
const std::string& GeneratedChapter()
{
    // The text is built once, on the first call, and shared by all the benchmarks. Each of them
    // asks for it before its timed loop, so building it is not measured.
    static const std::string text = [] {
        const char* speakers[] = {"Disable", "湊", "澪", "千景", "宗玄"};
        const char* texts[] = {"山の端が紫に沈んでいく。谷の底から、白い霧がゆっくりと這い上がってきた。",
                               "……おかえりなさい。", "ずっと、待ってたの。この灯が消えないうちに、来てくれてよかった。",
                               "Disable", "祖母の家があるんです。……去年、亡くなったんですけど。"};
        std::string csv = "ID,CharacterName,Text,ImagePath,BackgroundImagePath,BGMPath,SEPath,MethodNames\n";
        for (int i = 0; i < LineCount; ++i) {
            csv += std::to_string(i);
            csv += ',';
            csv += speakers[i % 5];
            csv += ',';
            // The text changes once per five lines while the speaker changes on each, so all 25
            // pairings occur before the pattern repeats.
            csv += texts[(i / 5) % 5];
            csv += i % 10 == 0 ? ",Characters/Mio_Normal," : ",,";
            csv += i % 100 == 0 ? "Backgrounds/Station," : ",";
            csv += i % 50 == 0 ? "BGM/Oborozukiyo," : ",";
            csv += i % 7 == 0 ? "SE/Wind," : ",";
            if (i % 5 == 0) csv += "CharacterFade(0.3:0.3)";
            if (i % 15 == 0) csv += ";WaitTextDisplay(1)";
            csv += '\n';
            // One comment row per thousand lines, 100 in all. With the header the text has 100,101
            // lines, of which 100,000 are conversations.
            if (i % 1000 == 0) csv += "# 場面の区切り\n";
        }
        return csv;
    }();
    return text;
}

// Measures the cost of finding the line ends alone, with no fields, numbers or methods parsed, as
// the lower bound for ReadChapter.
void PlainLineSplit(benchmark::State& state)
{
    const std::string& text = GeneratedChapter();
    std::vector<std::string_view> lines;
    // Room for the header and the 100 comment rows as well, so the vector does not grow inside the
    // timed loop; clear() keeps the capacity.
    lines.reserve(LineCount + 200);
    for (auto _ : state) {
        lines.clear();
        oboro::TextLines reader(text);
        std::string_view line;
        while (reader.Next(line)) {
            lines.push_back(line);
        }
        // Makes the result count as used, so the optimizer can't drop the split.
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LineCount));
}
BENCHMARK(PlainLineSplit)->Unit(benchmark::kMillisecond);

void ReadChapter(benchmark::State& state)
{
    const std::string& text = GeneratedChapter();
    for (auto _ : state) {
        // A new chapter for each iteration, since rows read into an old one would spoil the count
        // checked below.
        oboro::Chapter chapter("NovelData/Generated", 0);
        oboro::CsvReader::ReadText("NovelData/Generated", text, chapter);
        benchmark::DoNotOptimize(chapter.Values().data());
        // The header and the comment rows must not be counted as conversations.
        if (chapter.Values().size() != LineCount) state.SkipWithError("wrong line count");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LineCount));
}
BENCHMARK(ReadChapter)->Unit(benchmark::kMillisecond);

// Every line through the real player: backlog, publish, one frame, the
// reader's answer, the decision.
void PlayChapter(benchmark::State& state)
{
    // The chapter is read once, outside the timed loop, so only the play is measured.
    oboro::Chapter chapter("NovelData/Generated", 0);
    oboro::CsvReader::ReadText("NovelData/Generated", GeneratedChapter(), chapter);
    engine::TemporaryFolder folder;
    engine::PreferenceStore store(folder.Path());
    // Sends the preferences to a store in a temporary folder, so the run leaves the real ones
    // alone. This has to happen before the first play.
    oboro::EncryptedPreferences::UseStore(&store);
    engine::Log::SetStandardErrorEnabled(false);
    for (auto _ : state) {
        // Each iteration starts from a fresh loop, backlog and player. The order of declaration
        // matters: locals are destroyed in reverse, so the play goes before the reader, player and
        // loop it uses.
        engine::FrameLoop loop;
        engine::DeterministicDriver driver(loop);
        oboro::Backlog backlog;
        oboro::ChapterPlayer player(backlog, [] { return false; });
        oboro::HeadlessReader reader(player);
        oboro::CancelData cancel;
        engine::Task<> play = player.Play(chapter, cancel, true, {});
        reader.Run(driver, play);
        // A play that ended early would look fast, so both the line count and the completion flag
        // are checked.
        if (reader.LinesShown() != LineCount || !cancel.IsCompleted) state.SkipWithError("the play did not finish");
    }
    engine::Log::SetStandardErrorEnabled(true);
    // The store is a local of this function; the global pointer to it must be cleared before it is
    // destroyed.
    oboro::EncryptedPreferences::UseStore(nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * LineCount));
}
// Fixed at five iterations instead of letting the library choose the number.
BENCHMARK(PlayChapter)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
