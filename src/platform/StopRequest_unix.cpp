// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StopRequest.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Ctrl+C, termination and hang-up are the requests caught.
constexpr std::array<int, 3> Signals = {SIGINT, SIGTERM, SIGHUP};

// Read and write ends of the pipe; -1 in the read end means nothing is watched.
int g_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void()> g_onStop;

// The write end is non-blocking, so a full pipe loses the byte instead of stalling the handler.
// The bytes already waiting still wake the loop.
void onSignal(int)
{
    // Only what is safe in a signal handler: one byte into the pipe the event loop watches.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : Signals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

namespace StopRequest {

void watch(std::function<void()> onStop)
{
    // A new watch replaces any earlier one.
    unwatch();
    // If no pipe can be made, the signals keep their default action.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_onStop = std::move(onStop);
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        // The pipe is drained until the non-blocking read fails, so bytes that piled up give one
        // callback.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (g_onStop)
            g_onStop();
    });
    // Handlers are set only once the pipe and the notifier exist to receive their bytes.
    setHandler(onSignal);
}

void unwatch()
{
    if (g_pipe[0] < 0)
        return;
    // Default actions come back before the pipe closes, so no handler writes to a closed
    // descriptor.
    setHandler(SIG_DFL);
    g_notifier.reset();
    g_onStop = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void forward(qint64 processId)
{
    // IDs of zero or below are skipped, since kill would then reach a process group.
    if (processId > 0)
        ::kill(pid_t(processId), SIGTERM);
}

} // namespace StopRequest
