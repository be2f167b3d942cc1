// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

/// Turns a request to stop from outside (SIGINT, SIGTERM, SIGHUP) into a call on a thread of its own, where
/// stopping can do what a signal handler may not: wake a run that waits, end the progress window. SIGPIPE
/// is ignored, so that output that nobody reads any more ends only the output, not the run.
class SignalWatcher
{
public:
    /// Call once, before any other thread starts: the signals are then blocked in every thread and taken
    /// by the watcher alone.
    static void start();

    /// What a stop request does from now on (empty: only remember it). A request that came while there
    /// was nothing to do is handed on at once.
    static void setHandler(std::function<void()> handler);

    /// Whether a stop was requested at any time.
    static bool stopRequested();
};
