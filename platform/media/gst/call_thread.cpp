#include "platform/media/gst/call_thread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace platform::media::gst {

// Owned jointly by the caller and the thread, so a thread left running keeps what it needs.
struct CallThread::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    bool done = false; // the loop has returned; the thread only has to be joined
    std::thread thread;

    void Loop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quit || !tasks.empty(); });
                if (tasks.empty()) {
                    done = true;
                    ended.notify_all();
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    void Post(std::function<void()> task)
    {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void Quit()
    {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
    }

    bool WaitDone(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return ended.wait_until(lock, deadline, [this] { return done; });
    }
};

CallThread::CallThread() : m_shared(std::make_shared<Shared>())
{
    m_shared->thread = std::thread([shared = m_shared] { shared->Loop(); });
}

bool CallThread::Run(std::function<void()> task, Clock::time_point deadline)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    m_shared->Post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    if (finished.wait_until(deadline) == std::future_status::ready)
        return true;
    m_stuck = true;
    return false;
}

void CallThread::Post(std::function<void()> task)
{
    m_shared->Post(std::move(task));
}

bool CallThread::Finish(std::function<void()> lastTask, Clock::time_point deadline)
{
    if (m_finished)
        return Join(deadline);
    m_finished = true;
    if (!lastTask)
        lastTask = [] {};
    bool done = false;
    if (m_stuck)
        m_shared->Post(std::move(lastTask)); // runs after the call that it is stuck in
    else
        done = Run(std::move(lastTask), deadline);
    m_shared->Quit();
    return done ? Join(Clock::time_point::max()) : Join(deadline);
}

bool CallThread::Join(Clock::time_point deadline)
{
    if (!m_shared->thread.joinable())
        return true;
    if (!m_shared->WaitDone(deadline))
        return false;
    m_shared->thread.join();
    return true;
}

CallThread::~CallThread()
{
    if (!m_finished)
        Finish({}, Clock::time_point::max());
    // Only a thread stuck in an output that never answered, which its owner has waited for in
    // vain, is still running here; it keeps what it uses through the shared state.
    if (m_shared->thread.joinable())
        m_shared->thread.detach();
}

LingeringThreads::~LingeringThreads()
{
    JoinAll(Clock::now());
}

void LingeringThreads::Adopt(std::unique_ptr<CallThread> thread)
{
    JoinAll(Clock::now());
    m_threads.push_back(std::move(thread));
}

bool LingeringThreads::JoinAll(Clock::time_point deadline)
{
    std::erase_if(m_threads, [deadline](const std::unique_ptr<CallThread>& thread) { return thread->Join(deadline); });
    return m_threads.empty();
}

} // namespace platform::media::gst
