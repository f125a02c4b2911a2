#include "engine/platform/Speech.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "engine/core/Log.h"

#if defined(OBORO_HAS_SPEECH_DISPATCHER)
#include <libspeechd.h>
#endif

namespace engine {

FileSpeech::FileSpeech(const std::filesystem::path& file)
    : _out(file, std::ios::app)
{
    if (!_out) {
        throw std::runtime_error("the speech file " + file.string() + " cannot be written");
    }
}

void FileSpeech::Say(std::string_view text)
{
    _out << "say: " << text << '\n';
    _out.flush();
}

void FileSpeech::Cancel()
{
    _out << "cancel\n";
    _out.flush();
}

#if defined(OBORO_HAS_SPEECH_DISPATCHER)
namespace {

// The message last given (0: none, or cancelled), and the latest one the
// library's callbacks, on its own thread, said had ended: an end may come
// before spd_say has even returned its number.
std::atomic<std::size_t> speaking{0};
std::atomic<std::size_t> ended{0};

void Ended(std::size_t message, std::size_t, SPDNotificationType)
{
    std::size_t seen = ended.load();
    while (seen < message && !ended.compare_exchange_weak(seen, message)) {
    }
}

class DispatcherSpeech final : public SpeechOutput {
public:
    explicit DispatcherSpeech(SPDConnection* connection)
        : _connection(connection)
    {
        _connection->callback_end = Ended;
        _connection->callback_cancel = Ended;
        spd_set_notification_on(_connection, SPD_END);
        spd_set_notification_on(_connection, SPD_CANCEL);
    }
    ~DispatcherSpeech() override
    {
        spd_cancel(_connection);
        spd_close(_connection);
        speaking = 0;
    }
    DispatcherSpeech(const DispatcherSpeech&) = delete;
    DispatcherSpeech& operator=(const DispatcherSpeech&) = delete;

    void Say(std::string_view text) override
    {
        spd_cancel(_connection);
        std::string said(text);
        int message = spd_say(_connection, SPD_TEXT, said.c_str());
        if (message < 0) {
            speaking = 0;
            if (!_failed) {
                Log::Warning("Speech : the speech service did not take a text");
                _failed = true;
            }
            return;
        }
        speaking = static_cast<std::size_t>(message);
    }
    void Cancel() override
    {
        spd_cancel(_connection);
        speaking = 0;
    }
    bool IsSpeaking() const override
    {
        std::size_t message = speaking.load();
        return message != 0 && ended.load() < message;
    }

private:
    SPDConnection* _connection;
    bool _failed = false;
};

}  // namespace
#endif

std::unique_ptr<SpeechOutput> OpenSystemSpeech(std::string_view language)
{
#if defined(OBORO_HAS_SPEECH_DISPATCHER)
    static std::mutex opening;
    std::lock_guard lock(opening);
    char* error = nullptr;
    SPDConnection* connection = spd_open2("oboro", "story", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (connection == nullptr) {
        Log::Warning(std::string("Speech : the speech service cannot be reached: ") +
                     (error != nullptr ? error : "no reason given"));
        std::free(error);
        return nullptr;
    }
    std::string wanted(language);
    if (spd_set_language(connection, wanted.c_str()) != 0) {
        Log::Warning("Speech : the speech service has no voice for \"" + wanted + "\"; it speaks with its default");
    }
    return std::make_unique<DispatcherSpeech>(connection);
#else
    (void)language;
    Log::Warning("Speech : this build has no speech service");
    return nullptr;
#endif
}

}  // namespace engine
