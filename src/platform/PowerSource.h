// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

/// How the computer is powered, as the system tells it: on Linux UPower on the system bus (its OnBattery,
/// and the Percentage of its display device, the charge the desktop shows), on Windows the system's power
/// status. Where the system does not say (no system bus, no UPower, no answer in time), the power is
/// unknown: nothing is ever held back on an unknown power.
class PowerSource : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        enum class Supply
        {
            Unknown,
            Mains,
            Battery
        };
        Supply supply = Supply::Unknown;
        /// The battery's charge in percent, when the system gives one.
        std::optional<int> percent;

        bool onBattery() const { return supply == Supply::Battery; }
    };

    explicit PowerSource(QObject* parent = nullptr);

    /// Asks the system now; waits a few seconds at the most for its answer.
    static State current();

    /// Starts watching: mayHaveChanged() follows every change the system announces (UPower's
    /// PropertiesChanged), and, since an announcement can be missed, comes at least every `pollMs`.
    void watch(int pollMs = DefaultPollMs);

    /// How long the system's answer is waited for.
    static constexpr int AnswerTimeoutMs = 3000;
    /// How often a watcher asks again without an announcement.
    static constexpr int DefaultPollMs = 60000;

signals:
    /// The power may have changed: ask current() again.
    void mayHaveChanged();

private slots:
    void onPropertiesChanged();

private:
    /// Subscribes to the system's announcements; false where there are none.
    bool subscribe();

    QTimer m_poll;
    bool m_subscribed = false;
};
