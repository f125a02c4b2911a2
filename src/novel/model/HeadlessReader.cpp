#include "novel/model/HeadlessReader.h"

#include <stdexcept>
#include <string>

namespace oboro {

HeadlessReader::HeadlessReader(ChapterPlayer& player)
    : _player(player)
{
    _subscriptions.Add(_player.DisplayAsObservable().Subscribe([this](const Conversation& line) {
        ++_linesShown;
        _hasPendingLine = true;
        _pendingLineID = line.ID;
        // Only the address is kept, so the published line must stay alive until Run has answered
        // it.
        _pendingLine = &line;
        if (OnLine) {
            OnLine(line);
        }
    }));
    _subscriptions.Add(_player.RequestInterstitialAsAsObservable().Subscribe([this](const engine::Unit&) {
        if (OnInterstitial) {
            OnInterstitial();
        }
        _player.CloseInterstitial();
    }));
    _subscriptions.Add(_player.RequestEndRollAsObservable().Subscribe([this](const engine::Unit&) {
        if (OnEndRoll) {
            OnEndRoll();
        }
        _player.FinishEndRoll();
    }));
}

void HeadlessReader::Run(engine::DeterministicDriver& driver, engine::Task<>& play, long long maxLines)
{
    while (!play.IsCompleted()) {
        if (_linesShown > maxLines) {
            play.Cancel();
            throw std::runtime_error("stopped after " + std::to_string(maxLines) +
                                     " lines: the chapter seems to loop for ever");
        }
        if (!_hasPendingLine && !driver.Loop().HasPendingWork()) {
            throw engine::DeadlockError("the chapter play waits, and nothing is left that could wake it");
        }
        driver.Step();
        if (_hasPendingLine && !play.IsCompleted()) {
            // One frame after the line: the player listens now. Answering may
            // publish the next line at once, which sets the flag again.
            _hasPendingLine = false;
            if (OnAnswer) {
                OnAnswer(*_pendingLine);
            }
            if (auto choice = _choices.find(_pendingLineID); choice != _choices.end() && !choice->second.empty()) {
                _player.RequestGoto(choice->second.front());
                choice->second.pop_front();
            }
            _player.RequestNextConversation();
        }
    }
    play.Result();
}

}  // namespace oboro
