// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PowerSource.h"

PowerSource::PowerSource(QObject* parent) : QObject(parent)
{
    // The poll's timeout emits mayHaveChanged directly, so a watcher hears at least once per
    // interval without any announcement.
    connect(&m_poll, &QTimer::timeout, this, &PowerSource::mayHaveChanged);
}

void PowerSource::watch(int pollMs)
{
    // Subscribing is tried until it succeeds once, so repeated watch() calls never connect twice.
    // start() restarts the poll with the new interval.
    if (!m_subscribed)
        m_subscribed = subscribe();
    m_poll.start(pollMs);
}

void PowerSource::onPropertiesChanged()
{
    emit mayHaveChanged();
}
