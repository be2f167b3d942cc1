// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalWatcher.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

// Guards g_handler. Because the watcher thread calls the handler while holding it, a handler must
// not call setHandler.
std::mutex g_mutex;
std::function<void()> g_handler;
// Atomic so stopRequested can read it without the mutex; once set, it is never cleared.
std::atomic<bool> g_requested{false};

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void SignalWatcher::start()
{
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            // sigwait takes the blocked stop signals one at a time on this thread; when it fails,
            // the loop simply waits again.
            if (sigwait(&set, &signal) != 0)
                continue;
            std::lock_guard lock(g_mutex);
            g_requested = true;
            if (g_handler)
                g_handler();
        }
    }).detach();
}

void SignalWatcher::setHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
    // A stop that came while no handler was set is passed on now, so a late handler still sees it.
    if (g_handler && g_requested)
        g_handler();
}

bool SignalWatcher::stopRequested()
{
    return g_requested;
}
