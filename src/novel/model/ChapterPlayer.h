#pragma once
// The chapter player: interprets one Chapter.
//
// Play walks the lines in file order from the line whose ID is the
// chapter's StartID. For every line it adds the line to the backlog (when
// it has text), publishes it on DisplayAsObservable(), yields one frame and
// waits for RequestNextConversation(). Then it decides what comes next,
// testing the line's calls in this fixed order, the first that holds acting:
//
//   1. "Goto"               jump within the chapter, play again from there
//   2. "ChapterGoto"        end with the next chapter, marked as reached
//   3. "ChapterGotoWithAd"  the same, after an interstitial unless advertising
//                           is switched off
//   4. "GotoByFlag"         jump on a stored flag (1 = set)
//   5. "ChapterGotoByFlag"  next chapter on a stored flag, marked as reached
//   6. "GotoTitle"          end, back to the title
//   7. "GotoEndRoll"        end roll, then back to the title
//   8. a target from RequestGoto (a choice), taken and cleared
//   9. otherwise the next line; past the last line the play is completed.
//
// A jump to a line ID the chapter lacks, or to a chapter that does not
// exist, is a script error: Play fails with "Script error: <chapter> line
// <ID>, <method>: ..." and stores nothing of the jump.
//
// A play again writes the remembered chapter and logs the size again, never
// runs the clean-up again, and seeks its start line from the top of the
// file. It restarts the walk in place, inside the same coroutine, so a
// script that loops thousands of times grows neither the stack nor the heap.
//
// Streams are plain subjects: an event published while nobody listens is
// lost. The presenter subscribes before Play and calls RequestGoto before
// RequestNextConversation for the same line. RequestNextConversation is
// latched: an answer that comes any time after the line was published
// counts, also one inside the publish or during the player's one-frame
// yield (an auto-advancing presenter answering after its own yield, a tap
// in the next frame's input stage); the player then goes on at the end of
// its yield. An answer before the line was published belongs to no line.
// The answers to an interstitial or end-roll request are listened for from
// before the request is published, so they may come at once, inside the
// request, or frames later.
//
// Dependencies are injected (ModelServices.h): where "ChapterGotoWithAd"
// asks whether advertising is off, and the store of the remembered
// chapter, the reached chapters, the flags and the choice records. Made
// without them, a player uses the game's own (GameServices.cpp).
//
// Ownership: the caller keeps the player, the chapter and the CancelData
// alive until the task of Play has ended; one player serves one chapter run.
// Cancelling the token ends the waits for the reader and for the end roll
// with OperationCanceled. The wait for the end of an interstitial is not
// cancellable: an interstitial request must always be answered.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Cancellation.h"
#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "novel/model/Backlog.h"
#include "novel/model/CancelData.h"
#include "novel/model/Chapter.h"
#include "novel/model/ModelServices.h"

namespace oboro {

class ChapterPlayer {
public:
    using CancelData = oboro::CancelData;
    // Whether advertising has been switched off for good.
    using AdvertisingRemovedQuery = std::function<bool()>;

    // Everything injected; both must outlive the player.
    ChapterPlayer(Backlog& backlog, IAdRemovalQuery& adRemoval, IPreferenceStore& preferences);
    // The advertising query defaults to the advertising manager's answer
    // (read from the saved record when no manager exists), the store to the
    // game's scrambled preferences.
    explicit ChapterPlayer(Backlog& backlog, AdvertisingRemovedQuery isAdvertisingRemoved = {},
                           IPreferenceStore* preferences = nullptr);
    ChapterPlayer(const ChapterPlayer&) = delete;
    ChapterPlayer& operator=(const ChapterPlayer&) = delete;

    // Where "ChapterGotoWithAd" asks whether advertising is switched off.
    // An empty query restores the default.
    void SetAdvertisingRemovedQuery(AdvertisingRemovedQuery isAdvertisingRemoved);

    // Whether a chapter path names a chapter the game can read. A jump to
    // one that does not is a script error (the play fails, nothing is
    // marked as reached); without a query only an empty path is refused.
    using ChapterExistsQuery = std::function<bool(const std::string& chapterPath)>;
    void SetChapterExistsQuery(ChapterExistsQuery chapterExists) { _chapterExists = std::move(chapterExists); }

    // The chapter being played; set at every start of a play.
    const std::string& ChapterPath() const { return _chapterPath; }

    // Plays `chapter` from chapter.StartID and fills `cancelData`.
    // `initChapterSaveData` runs the chapter-start clean-up first: the
    // choice masks of the chapter's "Select5-2" lines and the three choice
    // counters are deleted.
    engine::Task<> Play(Chapter& chapter, CancelData& cancelData, bool initChapterSaveData,
                        engine::CancellationToken token);

    engine::Observable<Conversation> DisplayAsObservable() const { return _displayStream.AsObservable(); }
    engine::Observable<engine::Unit> RequestInterstitialAsAsObservable() const
    {
        return _requestInterstitialAsStream.AsObservable();
    }
    engine::Observable<engine::Unit> RequestEndRollAsObservable() const
    {
        return _requestEndRollAsStream.AsObservable();
    }

    // The lines after the one being shown, in the chapter's order (a jump
    // may go elsewhere), at most `count`; none when nothing plays. What the
    // screen loads ahead of time.
    std::span<const Conversation> UpcomingLines(std::size_t count) const;
    // A line of the chapter playing and the ones after it, at most `count`
    // in all, from the line with that ID; none when there is no such line.
    std::span<const Conversation> LinesFrom(int id, std::size_t count) const;

    // The presenter is done with the current line (latched, see above).
    void RequestNextConversation()
    {
        _nextRequested = true;
        _displayedTextStream.OnNext();
    }
    // The line just shown chose jump target `id`; taken after the line.
    void RequestGoto(int id) { _requestGotoID = id; }
    // The target of a RequestGoto not yet taken (the writers' tool follows it).
    const std::optional<int>& PendingGoto() const { return _requestGotoID; }
    void CloseInterstitial() { _closeInterstitialAsStream.OnNext(); }
    void FinishEndRoll() { _finishEndRollAsStream.OnNext(); }

private:
    enum class Outcome { NextLine, PlayAgain, End, EndAfterInterstitial, EndAfterEndRoll };

    // Adapts a query function to the interface.
    class FunctionAdRemovalQuery final : public IAdRemovalQuery {
    public:
        AdvertisingRemovedQuery Query;
        bool IsAdvertisingRemoved() override { return Query ? Query() : GameAdRemovalQuery().IsAdvertisingRemoved(); }
    };

    Outcome Decide(const Conversation& line, Chapter& chapter, CancelData& cancelData);
    void InitChapter(const Chapter& chapter);
    bool IsFlagSet(const std::string& key) { return _preferences->GetInt(key, 0) == 1; }

    std::string _chapterPath;
    ChapterExistsQuery _chapterExists;
    // The chapter playing and the index of its line shown, while Play runs.
    const std::vector<Conversation>* _lines = nullptr;
    std::size_t _lineIndex = 0;
    engine::Subject<Conversation> _displayStream;
    engine::Subject<> _displayedTextStream;
    engine::Subject<> _closeInterstitialAsStream;
    engine::Subject<> _requestInterstitialAsStream;
    engine::Subject<> _finishEndRollAsStream;
    engine::Subject<> _requestEndRollAsStream;
    Backlog& _backlog;
    std::optional<int> _requestGotoID;
    bool _nextRequested = false;
    FunctionAdRemovalQuery _functionQuery;
    IAdRemovalQuery* _adRemoval = &_functionQuery;
    IPreferenceStore* _preferences;
};

}  // namespace oboro
