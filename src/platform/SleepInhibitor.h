// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

/// Keeps the computer from going to sleep while a run writes: on Linux through the login manager
/// (logind's Inhibit on the system bus, "sleep" held off as a block, or as a delay where a block is not
/// allowed), on Windows through the thread's execution state. The hold ends with the object, or at once
/// with the process when it dies. Where nothing can hold sleep off (no system bus, no login manager, a
/// refusal), nothing is held and the run goes on: failed() says why.
class SleepInhibitor
{
public:
    /// Asks for the hold at once; `why` is shown by the desktop to whoever tries to suspend (the item's
    /// name and what is done to it). Waits a few seconds at the most for the login manager's answer.
    explicit SleepInhibitor(const QString& why);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    /// Whether sleep is held off now.
    bool isHeld() const;
    /// "block" or "delay" while held (a delay only gives the run a few seconds before the computer sleeps).
    QString mode() const;
    /// Why nothing is held, such as the login manager's error; empty while held.
    QString failed() const;
    /// Ends the hold before the object goes; nothing happens when nothing is held.
    void release();

    /// How long the login manager's answer is waited for.
    static constexpr int AnswerTimeoutMs = 5000;

private:
    struct Hold;
    std::unique_ptr<Hold> m_hold;
};
