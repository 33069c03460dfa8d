#pragma once

// A thread of its own for one device's GStreamer state changes, so that an audio output that
// stops answering (a frozen sound server, a sink stuck in its driver) never holds the
// user-interface thread longer than the caller allows.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform::media::gst {

class CallThread {
public:
    using Clock = std::chrono::steady_clock;

    CallThread();
    // Runs `lastTask` (the teardown) and waits for it until `deadline`. Returns whether the thread
    // has ended; one still busy by then finishes its work on its own, and its owner keeps it until
    // it can be joined (LingeringThreads).
    bool Finish(std::function<void()> lastTask, Clock::time_point deadline);
    // Waits until `deadline` for a finished thread to end, and joins it if it has.
    bool Join(Clock::time_point deadline);
    // Finishes with nothing left to do, waiting as long as a call in progress needs; a thread that
    // Finish or Join left running is let go here, so only an owner that has waited for it in vain
    // may destroy it.
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    // Runs `task` on the thread, after the tasks before it, and waits for it until `deadline`.
    // Returns whether it has finished; one that has not goes on running, and whatever it touches
    // must stay alive for it (capture owned references, never the caller's members).
    bool Run(std::function<void()> task, Clock::time_point deadline);
    // Runs `task` on the thread, after the tasks before it, without waiting for it; the same rule
    // holds for what it touches. A call after it waits for it too.
    void Post(std::function<void()> task);

    // Whether a task outlasted its wait and may still be running.
    bool Stuck() const { return m_stuck; }

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_stuck = false;
    bool m_finished = false;
};

// Device threads whose teardown outlasted its wait, held until they end, so that none outlives
// the back end that started it: each is joined once it has ended, and the owner waits for the
// rest, within a bound, before it goes. User-interface thread only.
class LingeringThreads {
public:
    using Clock = CallThread::Clock;

    ~LingeringThreads();

    void Adopt(std::unique_ptr<CallThread> thread);
    // Joins every thread that ends by `deadline`; returns whether none is left.
    bool JoinAll(Clock::time_point deadline);
    std::size_t Count() const { return m_threads.size(); }

private:
    std::vector<std::unique_ptr<CallThread>> m_threads;
};

} // namespace platform::media::gst
