#pragma once

// A thread of its own for one device's GStreamer state changes, so that an audio output that
// stops answering (a frozen sound server, a sink stuck in its driver) never holds the
// user-interface thread longer than the caller allows.

#include <chrono>
#include <functional>
#include <memory>

namespace platform::media::gst {

class CallThread {
public:
    using Clock = std::chrono::steady_clock;

    CallThread();
    // Runs `lastTask` (the teardown) and waits for it until `deadline`; a thread still busy by
    // then is left to finish on its own.
    void Finish(std::function<void()> lastTask, Clock::time_point deadline);
    // Finishes with nothing left to do, waiting as long as a call in progress needs.
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Runs `task` on the thread, after the tasks before it, and waits for it until `deadline`.
    // Returns whether it has finished; one that has not goes on running, and whatever it touches
    // must stay alive for it (capture owned references, never the caller's members).
    bool Run(std::function<void()> task, Clock::time_point deadline);

    // Whether a task outlasted its wait and may still be running.
    bool Stuck() const { return m_stuck; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_stuck = false;
    bool m_finished = false;
};

} // namespace platform::media::gst
