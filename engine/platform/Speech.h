#pragma once
// Speech, for a player who listens to the story instead of reading it.
//
// SpeechOutput says one text at a time: a new text cuts off the one being
// said, Cancel stops it, and IsSpeaking tells whether something is still
// being said (read on the frame thread; the speech service tells the end
// on a thread of its own).
//
// OpenSystemSpeech connects to the desktop's speech service
// (speech-dispatcher, started if it is not running) and asks for a voice of
// the language given ("ja"). Where there is no such service (the web page,
// a machine without it, a refused connection) it gives null and logs why
// once; the game then says nothing. speech-dispatcher's C library reports
// the end of a text through plain function pointers without a context, so
// one connection per process carries the state those callbacks set.
//
// FileSpeech writes each text said, and each cancel, as a line of a file:
// what a person checking the game by hand, or a test outside the program,
// reads instead of listening. RecordingSpeech keeps them in memory for
// tests, and is "speaking" until the test says it finished.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Says `text`, cutting off whatever is being said.
    virtual void Say(std::string_view text) = 0;
    // Stops what is being said, if anything.
    virtual void Cancel() = 0;
    virtual bool IsSpeaking() const = 0;
};

std::unique_ptr<SpeechOutput> OpenSystemSpeech(std::string_view language);

class FileSpeech final : public SpeechOutput {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    explicit FileSpeech(const std::filesystem::path& file);
    void Say(std::string_view text) override;
    void Cancel() override;
    bool IsSpeaking() const override { return false; }

private:
    std::ofstream _out;
};

class RecordingSpeech final : public SpeechOutput {
public:
    void Say(std::string_view text) override
    {
        Said.emplace_back(text);
        _speaking = true;
    }
    void Cancel() override
    {
        if (_speaking) {
            ++Cancels;
        }
        _speaking = false;
    }
    bool IsSpeaking() const override { return _speaking; }
    // The text being said came to its end.
    void Finish() { _speaking = false; }

    std::vector<std::string> Said;
    int Cancels = 0;

private:
    bool _speaking = false;
};

}  // namespace engine
