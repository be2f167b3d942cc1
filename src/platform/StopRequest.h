// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

/// Stop requests from outside while a process works without a window: Ctrl+C on its terminal, the end of
/// the session, a service manager stopping it, a kill. While watched they no longer end the process at
/// once; each is reported through the callback, in the thread's event loop, so that the work can end
/// cleanly and record how it ended.
namespace StopRequest {

/// Starts watching; the callback runs in the event loop of the calling thread once per request.
void watch(std::function<void()> onStop);
/// Stops watching: requests end the process again.
void unwatch();

/// Passes a stop request on to another process (one this process started).
void forward(qint64 processId);

} // namespace StopRequest
