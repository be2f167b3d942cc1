// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

/// One running window per user and settings file. The first start listens on a local channel named after
/// its settings file; a later start that would open a window asks it to come to the front, and ends, so
/// two copies never overwrite each other's settings.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Claim
    {
        First,      ///< no copy runs: this start goes on, and listens for later ones
        HandedOver, ///< a running copy was asked to come to the front and said it did
        NoAnswer,   ///< a running copy holds the channel but did not answer in time
        Blocked     ///< the channel cannot be made (something else is at its path); see problem()
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// The channel's address for the current settings file: copies that share their settings share it.
    static QString channelAddress();

    /// Decides whether this start is the first. A channel left behind by a copy that ended without
    /// closing it is taken over; anything else at its path (a file, a folder, a link) is left as it is,
    /// and the claim is Blocked. Waits at most answerTimeoutMs for a running copy's answer.
    Claim claim(int answerTimeoutMs = 10000);

    /// Whether this copy listens for later starts.
    bool isListening() const;

    /// Why the claim was Blocked: the path and what is wrong with it.
    QString problem() const { return m_problem; }

signals:
    /// A later start asked for this copy's window.
    void activationRequested();

private:
    void serve();

    QLocalServer* m_server = nullptr;
    QString m_problem;
};
