#pragma once
// Screenshots for sharing: one file, "ScreenShot.png", in the persistent data
// folder the screen capture writes to (so the name follows that folder),
// replaced by every capture.
//
// CreateScreenShot deletes the previous picture, asks for a capture and
// yields the file's path once the new picture is there. Both waits poll once
// a frame and give up after TimeoutSeconds of real time with a
// std::runtime_error that says which wait failed, so a capture that never
// appears ends instead of waiting for ever; a picture the capture could not
// write ends the wait at once with WriteFailed.
//
// A share that posts the picture holds it (Hold) until it has posted; a
// capture started meanwhile waits for every hold to end before it deletes
// the file, so no share ever loses the picture it is posting. The holds and
// the captures pending are the world's (kept in its context): a capture
// takes the world's services, frame loop and advertising manager.
//
// The banner advertisement is hidden while a capture is pending: the picture
// shows the game's canvas only (the capture also cuts off letterbox bands).

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/core/Task.h"
#include "structure/SingletonComponent.h"

namespace oboro {

struct GameServices;

class ScreenCapturer {
public:
    static constexpr double TimeoutSeconds = 5;
    // The picture could not be written (a full or read-only folder); the
    // screen capture has logged why.
    class WriteFailed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The full path of the picture in the data folder of the services'
    // screen capture; empty without one.
    static std::filesystem::path FileName(const GameServices& services);
    // With the services of `world`, which outlives the capture.
    static engine::Task<std::string> CreateScreenShot(engine::World& world);

    class Hold {
    public:
        explicit Hold(engine::World& world);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        int& _holds;
    };
    static int HoldCount(engine::World& world);
};

// Captures a screenshot whenever S goes down, and logs its path as a warning.
// A capture that fails is said once for a run of failures (a full or
// read-only folder fails every one), not at every key press.
class ScreenShotHelper : public SingletonComponent<ScreenShotHelper> {
protected:
    bool PersistsAcrossScenes() const override { return true; }
    void Update() override;

private:
    engine::Task<> Capture();
    bool _failing = false;
};

}  // namespace oboro
