#include "novel/model/ChapterPlayer.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "engine/core/Log.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

std::string Where(const Chapter& chapter, const Conversation& line)
{
    return chapter.Path + ", line ID " + std::to_string(line.ID);
}

// The index counts from zero but the message counts from one: index 2 on a method with two
// arguments reports that it needs 3 and the script gives 2. The returned reference points into the
// method's own list.
const std::string& Argument(const Chapter& chapter, const Conversation& line, const ConversationMethod& method,
                            std::size_t index)
{
    if (index >= method.Args.size()) {
        throw std::out_of_range(Where(chapter, line) + ": " + method.Name + " needs " + std::to_string(index + 1) +
                                " arguments, the script gives " + std::to_string(method.Args.size()));
    }
    return method.Args[index];
}

int LineArgument(const Chapter& chapter, const Conversation& line, const ConversationMethod& method, std::size_t index)
{
    return ParseScriptInteger(Argument(chapter, line, method, index),
                              Where(chapter, line) + ": " + method.Name + " argument " + std::to_string(index + 1));
}

// The error of a jump the script cannot make, named as the screen's other
// script errors are.
std::runtime_error ScriptJumpError(const Chapter& chapter, const Conversation& line, std::string_view methodName,
                                   const std::string& message)
{
    return std::runtime_error("Script error: " + chapter.Path + " line " + std::to_string(line.ID) + ", " +
                              std::string(methodName) + ": " + message);
}

// `id`, when a line of the chapter has it.
int LineTarget(const Chapter& chapter, const Conversation& line, std::string_view methodName, int id)
{
    const std::vector<Conversation>& lines = chapter.Values();
    if (std::none_of(lines.begin(), lines.end(), [id](const Conversation& c) { return c.ID == id; })) {
        throw ScriptJumpError(chapter, line, methodName, "no line of the chapter has ID " + std::to_string(id));
    }
    return id;
}

}  // namespace

ChapterPlayer::ChapterPlayer(Backlog& backlog, IAdRemovalQuery& adRemoval, IPreferenceStore& preferences)
    : _backlog(backlog)
    , _adRemoval(&adRemoval)
    , _preferences(&preferences)
{
}

ChapterPlayer::ChapterPlayer(Backlog& backlog, AdvertisingRemovedQuery isAdvertisingRemoved,
                             IPreferenceStore* preferences)
    : _backlog(backlog)
    , _preferences(preferences != nullptr ? preferences : &GamePreferenceStore())
{
    SetAdvertisingRemovedQuery(std::move(isAdvertisingRemoved));
}

void ChapterPlayer::SetAdvertisingRemovedQuery(AdvertisingRemovedQuery isAdvertisingRemoved)
{
    // Stored in this object, with _adRemoval pointing at it, so a later call also replaces a query
    // object given to the constructor.
    _functionQuery.Query = std::move(isAdvertisingRemoved);
    _adRemoval = &_functionQuery;
}

// The chapter and cancelData are held by reference across every wait, so both must outlive the
// task. Jumps change chapter.StartID, and cancelData is not cleared here first.
engine::Task<> ChapterPlayer::Play(Chapter& chapter, CancelData& cancelData, bool initChapterSaveData,
                                   engine::CancellationToken token)
{
    // Cleared after the first pass, so a jump within the chapter keeps the choices and counters
    // gathered so far.
    bool cleanUp = initChapterSaveData;
    // The lines are known only while this runs, whichever way it ends.
    struct Playing {
        ChapterPlayer* Player;
        ~Playing() { Player->_lines = nullptr; }
    } playing{this};
    // One pass per start: the first, and every play again.
    for (;;) {
        _preferences->SetString(SaveCatalogue::ChapterKey, chapter.Path);
        _chapterPath = chapter.Path;
        engine::Log::Info("Chapter Size : " + std::to_string(chapter.Values().size()));
        if (cleanUp) {
            InitChapter(chapter);
            cleanUp = false;
        }

        const std::vector<Conversation>& lines = chapter.Values();
        // If no line has the StartID, the loop below is skipped and the play counts as completed.
        // This also holds for a jump to an unknown ID.
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const Conversation& candidate) { return candidate.ID == chapter.StartID; });
        Outcome outcome = Outcome::NextLine;
        for (; line != lines.end(); ++line) {
            engine::Log::Info("Chapter ID : " + std::to_string(line->ID));
            if (!line->Text.empty() && line->Text != "Disable") {
                _backlog.Add({line->CharacterName == "Disable" ? std::string() : line->CharacterName, line->Text});
            }
            // From here on an answer counts, even one inside the publish or
            // during the yield.
            _nextRequested = false;
            // Set before the line is published, so that a subscriber looking ahead from inside
            // OnNext already sees the right position.
            _lines = &lines;
            _lineIndex = static_cast<std::size_t>(line - lines.begin());
            _displayStream.OnNext(*line);
            co_await engine::Yield();
            // Checked here because an answer that has already come skips the wait below, and with
            // it the other use of the token.
            token.ThrowIfCancellationRequested();
            // An answer given before this point would not be repeated, so waiting for the next
            // value would leave the play stuck.
            if (!_nextRequested) {
                co_await engine::NextValue(_displayedTextStream, token);
            }
            _nextRequested = false;
            outcome = Decide(*line, chapter, cancelData);
            if (outcome != Outcome::NextLine) {
                break;
            }
        }

        switch (outcome) {
        case Outcome::NextLine:
            cancelData.IsCompleted = true;
            co_return;
        case Outcome::PlayAgain:
            continue;
        case Outcome::End:
            co_return;
        case Outcome::EndAfterInterstitial: {
            // The wait is set up before the request goes out, so a closing reported during the
            // request itself is not missed.
            engine::Task<engine::Unit> closed = engine::FirstAsync(_closeInterstitialAsStream.AsObservable());
            _requestInterstitialAsStream.OnNext();
            co_await closed;
            co_return;
        }
        case Outcome::EndAfterEndRoll: {
            // Set up before the request for the same reason as the interstitial, but this wait
            // also takes the token, so cancelling the play ends it.
            engine::Task<engine::Unit> finished = engine::FirstAsync(_finishEndRollAsStream.AsObservable(), token);
            _requestEndRollAsStream.OnNext();
            co_await finished;
            co_return;
        }
        }
    }
}

std::span<const Conversation> ChapterPlayer::UpcomingLines(std::size_t count) const
{
    if (_lines == nullptr || _lineIndex + 1 >= _lines->size()) {
        return {};
    }
    std::size_t first = _lineIndex + 1;
    // The count is cut to what remains: with 10 lines, index 7 and count 5, the result is the last
    // 2 lines. The span points into the chapter's own list and copies nothing.
    return std::span<const Conversation>(*_lines).subspan(first, std::min(count, _lines->size() - first));
}

std::span<const Conversation> ChapterPlayer::LinesFrom(int id, std::size_t count) const
{
    if (_lines == nullptr) {
        return {};
    }
    auto line = std::find_if(_lines->begin(), _lines->end(), [id](const Conversation& c) { return c.ID == id; });
    if (line == _lines->end()) {
        return {};
    }
    // Unlike UpcomingLines, the result begins with the found line itself.
    std::size_t first = static_cast<std::size_t>(line - _lines->begin());
    return std::span<const Conversation>(*_lines).subspan(first, std::min(count, _lines->size() - first));
}

ChapterPlayer::Outcome ChapterPlayer::Decide(const Conversation& line, Chapter& chapter, CancelData& cancelData)
{
    auto changeChapter = [&](const ConversationMethod& method, const std::string& path) {
        if (path.empty()) {
            throw ScriptJumpError(chapter, line, method.Name, "the chapter path is empty");
        }
        if (_chapterExists && !_chapterExists(path)) {
            throw ScriptJumpError(chapter, line, method.Name, "there is no chapter \"" + path + "\"");
        }
        cancelData.IsCanceled = true;
        cancelData.ChapterPath = path;
        _preferences->SetInt(path, 1);
    };

    if (const ConversationMethod* method = line.FindMethod("Goto")) {
        chapter.StartID = LineTarget(chapter, line, "Goto", LineArgument(chapter, line, *method, 0));
        return Outcome::PlayAgain;
    }
    if (const ConversationMethod* method = line.FindMethod("ChapterGoto")) {
        changeChapter(*method, Argument(chapter, line, *method, 0));
        return Outcome::End;
    }
    if (const ConversationMethod* method = line.FindMethod("ChapterGotoWithAd")) {
        changeChapter(*method, Argument(chapter, line, *method, 0));
        return _adRemoval->IsAdvertisingRemoved() ? Outcome::End : Outcome::EndAfterInterstitial;
    }
    if (const ConversationMethod* method = line.FindMethod("GotoByFlag")) {
        chapter.StartID = LineTarget(chapter, line, "GotoByFlag",
                                     LineArgument(chapter, line, *method, IsFlagSet(Argument(chapter, line, *method, 0)) ? 1 : 2));
        return Outcome::PlayAgain;
    }
    if (const ConversationMethod* method = line.FindMethod("ChapterGotoByFlag")) {
        changeChapter(*method, Argument(chapter, line, *method, IsFlagSet(Argument(chapter, line, *method, 0)) ? 1 : 2));
        return Outcome::End;
    }
    if (line.HasMethod("GotoTitle")) {
        cancelData.IsCanceled = true;
        cancelData.GotoTitle = true;
        return Outcome::End;
    }
    if (line.HasMethod("GotoEndRoll")) {
        cancelData.IsCanceled = true;
        cancelData.GotoTitle = true;
        return Outcome::EndAfterEndRoll;
    }
    if (_requestGotoID) {
        int target = *_requestGotoID;
        _requestGotoID.reset();
        chapter.StartID = LineTarget(chapter, line, "the choice", target);
        return Outcome::PlayAgain;
    }
    return Outcome::NextLine;
}

void ChapterPlayer::InitChapter(const Chapter& chapter)
{
    for (const Conversation& line : chapter.Values()) {
        if (line.HasMethod("Select5-2")) {
            std::string key = SaveCatalogue::ChoiceMaskKey(chapter.Path, line.ID);
            if (_preferences->HasKey(key)) {
                _preferences->DeleteKey(key);
            }
        }
    }
    // These keys are not built from the chapter path, so they are cleared whichever chapter is
    // being started.
    _preferences->DeleteKey(SaveCatalogue::NayaCounter);
    _preferences->DeleteKey(SaveCatalogue::Chapter9_1_1Counter);
    _preferences->DeleteKey(SaveCatalogue::Chapter9_2Counter);
}

}  // namespace oboro
