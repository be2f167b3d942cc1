// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// A fixed set of worker threads that run queued tasks in order of submission.
class ThreadPool
{
public:
    explicit ThreadPool(unsigned threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The callable is wrapped in a shared packaged_task so the queued std::function stays
    // copyable. The returned future receives the task's result, or the exception it throws.
    template <class F> auto submit(F&& f) -> std::future<decltype(f())>
    {
        using R = decltype(f());
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.emplace_back([task] { (*task)(); });
        }
        // Notified after the lock is released, so the woken worker does not block on the mutex
        // straight away.
        m_ready.notify_one();
        return result;
    }

    // The number of workers made in the constructor, which is at least one.
    unsigned size() const { return unsigned(m_threads.size()); }

private:
    void work();

    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_stopping = false;
};
