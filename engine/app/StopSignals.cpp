#include "engine/app/StopSignals.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#endif

namespace engine {

#ifdef __EMSCRIPTEN__

StopSignals::StopSignals(std::function<void()> onStop)
    : _onStop(std::move(onStop))
{
}

StopSignals::~StopSignals() = default;

void StopSignals::Watch() {}

#else

namespace {

// Written by the handler, read by the watcher; -1 while no instance lives.
volatile sig_atomic_t signalPipe = -1;
struct sigaction previousInt;
struct sigaction previousTerm;

void OnSignal(int signal)
{
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    if (signalPipe >= 0) {
        (void)!write(signalPipe, &byte, 1);
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop)
    : _onStop(std::move(onStop))
{
    if (pipe2(_pipe, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "StopSignals: pipe");
    }
    signalPipe = _pipe[1];
    _watcher = std::thread([this] { Watch(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The handler is taken away by its first call: a second signal has its
    // default effect and ends a run that does not stop.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    signalPipe = -1;
    unsigned char stop = 0;
    (void)!write(_pipe[1], &stop, 1);
    _watcher.join();
    close(_pipe[0]);
    close(_pipe[1]);
}

void StopSignals::Watch()
{
    for (;;) {
        unsigned char byte = 0;
        ssize_t read = ::read(_pipe[0], &byte, 1);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0 || byte == 0) {
            return;
        }
        if (_received.exchange(byte) == 0 && _onStop) {
            _onStop();
        }
    }
}

#endif

}  // namespace engine
