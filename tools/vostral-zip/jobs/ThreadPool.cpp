// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ThreadPool.h"

ThreadPool::ThreadPool(unsigned threads)
{
    // A request for zero threads still gets one worker, so submitted tasks have a thread to run
    // on.
    if (threads == 0)
        threads = 1;
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker between its check and its wait cannot miss the
        // wake-up.
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& t : m_threads)
        t.join();
}

void ThreadPool::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // A worker returns only when stopping and the queue is empty, so tasks queued before
            // destruction still run.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
