// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StopRequest.h"

// A console program on Windows ends with its console; the archiver, in its own window, goes on by itself.
namespace StopRequest {

void watch(std::function<void()>)
{}

void unwatch()
{}

void forward(qint64)
{}

} // namespace StopRequest
