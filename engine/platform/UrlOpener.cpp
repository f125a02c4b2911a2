/*
 * Checks links against a short list of schemes and starts a launcher program for those that pass.
 * Open validates first, then collects launchers that have finished since the last call, then
 * spawns a new one and remembers its process id and link in _running. Each entry stays there until
 * waitpid has dealt with it, in ReapFinished without blocking or in WaitForLaunchers with
 * blocking, and a launcher that ended badly is logged at that moment.
 */
#include "engine/platform/UrlOpener.h"

#include "engine/core/Log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that the launcher runs with the
// game's own environment.
extern char** environ;

namespace engine {
namespace {

char AsciiLower(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

// Spelled out as ranges so that the answer does not depend on the locale and bytes above 7F are
// never taken for letters.
bool IsUnreserved(char character)
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
        || (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '_'
        || character == '~';
}

// Control characters are shown as \x and two hex digits, so a line break in the link appears as
// \x0A and cannot break up the message.
[[noreturn]] void Refuse(std::string_view url, std::string_view reason)
{
    std::string shown;
    for (char character : url) {
        // Where char is signed, a byte such as E3 is negative and would pass for a control
        // character without this cast.
        auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += "0123456789ABCDEF"[byte >> 4];
            shown += "0123456789ABCDEF"[byte & 0xF];
        } else {
            shown += character;
        }
    }
    throw std::invalid_argument("refused to open '" + shown + "': " + std::string(reason));
}

}  // namespace

void CheckOpenableUrl(std::string_view url)
{
    for (char character : url) {
        auto byte = static_cast<unsigned char>(character);
        if (byte <= 0x20 || byte == 0x7F) {
            Refuse(url, "it contains a space or a control character (percent-encode it)");
        }
    }
    std::size_t colon = url.find(':');
    // A colon in first place means an empty scheme. Since an accepted link begins with a scheme's
    // name, it cannot look like an option such as "--help".
    if (colon == std::string_view::npos || colon == 0) {
        Refuse(url, "it has no scheme (only http, https and mailto are opened)");
    }
    std::string scheme;
    for (char character : url.substr(0, colon)) {
        scheme += AsciiLower(character);
    }
    std::string_view rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        if (!rest.starts_with("//") || rest.size() == 2 || rest[2] == '/' || rest[2] == '?' || rest[2] == '#') {
            Refuse(url, "a web link needs a host after '" + scheme + "://'");
        }
        return;
    }
    if (scheme == "mailto") {
        return;
    }
    Refuse(url, "the scheme '" + scheme + "' is not opened (only http, https and mailto are)");
}

std::string PercentEncode(std::string_view text, std::string_view keep)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    // The worst case, three characters for every byte.
    out.reserve(text.size() * 3);
    for (char character : text) {
        if (IsUnreserved(character) || keep.find(character) != std::string_view::npos) {
            out += character;
        } else {
            auto byte = static_cast<unsigned char>(character);
            out += '%';
            out += Digits[byte >> 4];
            out += Digits[byte & 0xF];
        }
    }
    return out;
}

DesktopUrlOpener::DesktopUrlOpener(std::string launcher)
    : _launcher(std::move(launcher))
{
}

DesktopUrlOpener::~DesktopUrlOpener()
{
    // Launchers still running become children of init when the game ends;
    // waiting for a browser here would hang the exit.
    ReapFinished();
}

void DesktopUrlOpener::Open(std::string_view url)
{
    // Comes first so that a refused link throws before any process is touched.
    CheckOpenableUrl(url);
    ReapFinished();

    std::string urlArgument(url);
    char* arguments[] = {_launcher.data(), urlArgument.data(), nullptr};

    // posix_spawn is fork and exec done safely in a program with threads
    // (the audio thread): nothing runs in the child between the two.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launcher reads end of file at once instead of taking input from the game's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t process = 0;
    // Returns the error number itself, which is why strerror gets it and not errno.
    int error = ::posix_spawnp(&process, _launcher.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        Log::Error("cannot open '" + urlArgument + "': cannot start " + _launcher + " (" + std::strerror(error) + ")");
        return;
    }
    _running.push_back({process, std::move(urlArgument)});
}

void DesktopUrlOpener::ReapFinished()
{
    std::erase_if(_running, [this](const Launch& launch) {
        int status = 0;
        pid_t result = ::waitpid(launch.Process, &status, WNOHANG);
        // Zero means the launcher is still running, so its entry stays for a later call.
        if (result == 0) {
            return false;
        }
        if (result == launch.Process) {
            Report(launch, status);
        }
        // Also drops an entry whose waitpid failed: there is no status to report, and asking again
        // would not bring one.
        return true;
    });
}

void DesktopUrlOpener::WaitForLaunchers()
{
    for (const Launch& launch : _running) {
        int status = 0;
        pid_t result;
        do {
            // A signal may interrupt the wait before the launcher has ended; only then is it
            // repeated.
            result = ::waitpid(launch.Process, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result == launch.Process) {
            Report(launch, status);
        }
    }
    _running.clear();
}

void DesktopUrlOpener::Report(const Launch& launch, int status)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                        : "was ended by signal " + std::to_string(WTERMSIG(status));
    Log::Error("cannot open '" + launch.Url + "': " + _launcher + " " + how);
}

void RecordingUrlOpener::Open(std::string_view url)
{
    CheckOpenableUrl(url);
    _opened.emplace_back(url);
}

}  // namespace engine
