#pragma once
// A reader without a screen: plays the presenter's part for a chapter play,
// for the writers' tool, the tests and the benchmarks.
//
// It answers every line as soon as the player listens for the answer (one
// frame after the line was published), first with the choice queued for
// that line ID, if any, through RequestGoto, then with
// RequestNextConversation. Interstitial and end-roll requests are answered
// at once. Frames are stepped by a DeterministicDriver, so a line costs one
// frame and no real time.

#include <deque>
#include <functional>
#include <map>

#include "engine/core/FrameDriver.h"
#include "engine/core/Stream.h"
#include "engine/core/Task.h"
#include "novel/model/ChapterPlayer.h"

namespace oboro {

class HeadlessReader {
public:
    // Subscribes to the player's streams; the reader must live until the
    // play has ended and be made before Play is called.
    explicit HeadlessReader(ChapterPlayer& player);
    HeadlessReader(const HeadlessReader&) = delete;
    HeadlessReader& operator=(const HeadlessReader&) = delete;

    // Called inside the player's publish of each line, after the player has
    // added it to the backlog.
    std::function<void(const Conversation&)> OnLine;
    // Called one frame after each line, when the player listens for the
    // answer, before the queued choice and RequestNextConversation; it may
    // call RequestGoto itself (the writers' tool runs the choice rules here).
    std::function<void(const Conversation&)> OnAnswer;
    std::function<void()> OnInterstitial;
    std::function<void()> OnEndRoll;

    // Answers the next showing of line `lineID` with RequestGoto(target);
    // several calls for one line answer its showings in turn.
    void Choose(int lineID, int target) { _choices[lineID].push_back(target); }

    // Steps frames until `play` has ended, answering as described above, and
    // rethrows the play's error. Throws std::runtime_error when more than
    // `maxLines` lines were shown (a script that loops for ever), and
    // engine::DeadlockError when the play waits for something nobody can give.
    void Run(engine::DeterministicDriver& driver, engine::Task<>& play, long long maxLines = 1'000'000);

    long long LinesShown() const { return _linesShown; }

private:
    ChapterPlayer& _player;
    std::map<int, std::deque<int>> _choices;
    engine::CompositeDisposable _subscriptions;
    bool _hasPendingLine = false;
    int _pendingLineID = 0;
    const Conversation* _pendingLine = nullptr;
    long long _linesShown = 0;
};

}  // namespace oboro
