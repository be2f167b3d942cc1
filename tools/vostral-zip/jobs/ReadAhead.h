// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/ThreadPool.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <utility>

/// The read-ahead of a run: the items of a list (files to store, entries to extract or test) are
/// prepared on a thread pool while the caller works through the earlier ones, and the caller takes them
/// one by one in the list's order. What the tasks started and not yet taken hold is bounded: their costs
/// together stay within `budget` bytes (a task that would go over it waits until those before it are
/// taken, and when no other is held it starts however large it is), and at most MaxItems items are
/// ahead. An item that costs NoTask has no task: the caller does it in its turn, and it only keeps its
/// place.
template <class Result> class ReadAhead
{
public:
    /// The cost of an item that the caller does itself, in its turn.
    static constexpr uint64_t NoTask = std::numeric_limits<uint64_t>::max();
    /// Items started ahead at most, whatever they cost.
    static constexpr size_t MaxItems = 4096;

    /// `cost(i)`: what item i's task holds until the item is taken, or NoTask. `makeTask(i)`: item i's
    /// task, made on the caller's thread when it is started and run on `pool`; it may still run after
    /// its item was taken and its future dropped, so it holds what it needs itself.
    ReadAhead(ThreadPool& pool, size_t count, uint64_t budget, std::function<uint64_t(size_t)> cost,
              std::function<std::function<Result()>(size_t)> makeTask)
        : m_pool(pool), m_count(count), m_budget(budget), m_cost(std::move(cost)),
          m_makeTask(std::move(makeTask))
    {}
    ~ReadAhead() { wait(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    /// Whether every item was taken.
    bool done() const { return m_taken == m_count; }
    /// How many items were taken: the index of the next one.
    size_t taken() const { return m_taken; }

    /// Starts what the limits allow of the items not yet started, then hands over the next item's task
    /// (an invalid future for an item without one). From then on its cost no longer counts, whether its
    /// result is used or not. Only while !done().
    std::future<Result> take()
    {
        while (m_started < m_count && m_window.size() < MaxItems) {
            Slot slot;
            const uint64_t cost = m_cost(m_started);
            if (cost != NoTask) {
                if (m_reserved + cost > m_budget && m_reserved > 0)
                    break;
                m_reserved += cost;
                slot.reserved = cost;
                slot.future = m_pool.submit(m_makeTask(m_started));
            }
            m_window.push_back(std::move(slot));
            ++m_started;
        }
        Slot slot = std::move(m_window.front());
        m_window.pop_front();
        m_reserved -= slot.reserved;
        ++m_taken;
        return std::move(slot.future);
    }

    /// Waits for the tasks that were started and not taken, and drops their results.
    void wait()
    {
        for (Slot& slot : m_window)
            if (slot.future.valid())
                slot.future.wait();
        m_window.clear();
        m_reserved = 0;
    }

private:
    struct Slot
    {
        std::future<Result> future;
        uint64_t reserved = 0;
    };

    ThreadPool& m_pool;
    size_t m_count;
    uint64_t m_budget;
    std::function<uint64_t(size_t)> m_cost;
    std::function<std::function<Result()>(size_t)> m_makeTask;
    std::deque<Slot> m_window;
    size_t m_started = 0;
    size_t m_taken = 0;
    uint64_t m_reserved = 0;
};
