// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SleepInhibitor.h"

#include <windows.h>

struct SleepInhibitor::Hold
{
    bool held = false;
    QString failure;
};

// The reason goes unused here. ES_CONTINUOUS keeps the requirement until it is changed, and a zero
// return means the call failed.
SleepInhibitor::SleepInhibitor(const QString&) : m_hold(std::make_unique<Hold>())
{
    // The run's thread keeps the system awake until the state is set back.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0)
        m_hold->held = true;
    else
        m_hold->failure = QStringLiteral("the system did not hold sleep off (error %1)").arg(GetLastError());
}

// Unlike on Linux, the hold ends explicitly when the object goes.
SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::isHeld() const
{
    return m_hold->held;
}

QString SleepInhibitor::mode() const
{
    // Windows has no delay mode, so a hold here is always "block".
    return m_hold->held ? QStringLiteral("block") : QString();
}

QString SleepInhibitor::failed() const
{
    return m_hold->held ? QString() : m_hold->failure;
}

void SleepInhibitor::release()
{
    // A second release changes nothing.
    if (!m_hold->held)
        return;
    // ES_CONTINUOUS alone clears the requirement that the calling thread set.
    SetThreadExecutionState(ES_CONTINUOUS);
    m_hold->held = false;
    m_hold->failure = QStringLiteral("released");
}
