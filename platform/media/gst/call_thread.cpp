#include "platform/media/gst/call_thread.h"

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
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    std::thread thread;

    void Loop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quit || !tasks.empty(); });
                if (tasks.empty())
                    return;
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

void CallThread::Finish(std::function<void()> lastTask, Clock::time_point deadline)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!lastTask)
        lastTask = [] {};
    bool done = false;
    if (m_stuck)
        m_shared->Post(std::move(lastTask)); // runs after the call that it is stuck in
    else
        done = Run(std::move(lastTask), deadline);
    m_shared->Quit();
    if (done)
        m_shared->thread.join();
    else
        m_shared->thread.detach();
}

CallThread::~CallThread()
{
    if (!m_finished)
        Finish({}, Clock::time_point::max());
}

} // namespace platform::media::gst
