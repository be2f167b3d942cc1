// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/PageDisplay.h"
#include "platform/VostralError.h"

#include <QMap>
#include <QStringList>

/// A page display driven by the test: requests start a load that stays busy until finishLoad(); it keeps a
/// history like a browser's and logs every operation the window asks for.
class ScriptedPageDisplay : public PageDisplay
{
    Q_OBJECT

public:
    // GoHome and GoSearch load these addresses. The tests give them no entry in titles, so
    // LocationName returns the address itself, which is why a caption of "home:" or "search:" is
    // expected.
    static constexpr auto HomeAddress = "home:";
    static constexpr auto SearchAddress = "search:";

    // One entry per request the window makes, in order. followLink and finishLoad add none, so
    // after the starting Navigate the tests compare calls.mid(1).
    QStringList calls;
    // Maps an address to the name LocationName reports; an address with no entry is reported as
    // itself.
    QMap<QString, QString> titles;
    // When set, LocationName throws, so tests can check how the window handles a display that
    // fails.
    bool failLocationName = false;

    void Navigate(const QString& address) override
    {
        calls.append(QStringLiteral("Navigate ") + address);
        // The call is logged before the check, so a rejected empty address still shows up in calls
        // as "Navigate ".
        if (address.isEmpty())
            throw VostralError(ErrorNumber::InvalidArgument, QStringLiteral("empty address"));
        begin(Request::New, address);
    }
    bool Busy() const override { return m_busy; }
    QString LocationName() const override
    {
        if (failLocationName)
            throw VostralError(ErrorNumber::InvalidArgument, QStringLiteral("no location"));
        // -1 means no load has finished yet, so there is no page to name.
        if (m_index < 0)
            return QString();
        const QString address = m_history.at(m_index);
        return titles.value(address, address);
    }
    void GoBack() override
    {
        calls.append(QStringLiteral("GoBack"));
        // The check uses the page shown now, not any pending request; a throw leaves m_request and
        // m_busy as they were.
        if (m_index <= 0)
            throw VostralError(NoHistoryEntry, QStringLiteral("no earlier page"));
        begin(Request::Back, QString());
    }
    void GoForward() override
    {
        calls.append(QStringLiteral("GoForward"));
        if (m_index + 1 >= m_history.size())
            throw VostralError(NoHistoryEntry, QStringLiteral("no later page"));
        begin(Request::Forward, QString());
    }
    void GoHome() override
    {
        calls.append(QStringLiteral("GoHome"));
        begin(Request::New, QString::fromLatin1(HomeAddress));
    }
    void GoSearch() override
    {
        calls.append(QStringLiteral("GoSearch"));
        begin(Request::New, QString::fromLatin1(SearchAddress));
    }
    void Refresh() override
    {
        calls.append(QStringLiteral("Refresh"));
        begin(Request::Reload, QString());
    }
    void Stop() override
    {
        calls.append(QStringLiteral("Stop"));
        // Dropping the request means a later finishLoad leaves the history alone, though it still
        // emits downloadComplete.
        m_busy = false;
        m_request = Request::None;
    }

    /// The user follows a link in the page shown.
    void followLink(const QString& address) { begin(Request::New, address); }

    /// Ends the load in progress: the page it asked for becomes the page shown.
    void finishLoad()
    {
        switch (m_request) {
        case Request::New:
            // A new page cuts off the later entries, as a browser does: history [start, link] at
            // index 0 after Back becomes [start, typed] at index 1.
            m_history = m_history.mid(0, m_index + 1);
            m_history.append(m_target);
            ++m_index;
            break;
        case Request::Back:
            --m_index;
            break;
        case Request::Forward:
            ++m_index;
            break;
        case Request::Reload:
        case Request::None:
            break;
        }
        m_request = Request::None;
        m_busy = false;
        // Emitted for every request kind, Reload and None included.
        emit downloadComplete();
    }

    QStringList history() const { return m_history; }
    int historyIndex() const { return m_index; }

private:
    enum class Request
    {
        None,
        New,
        Back,
        Forward,
        Reload
    };

    // Overwrites any pending request, so a second request before finishLoad replaces the first.
    void begin(Request request, const QString& target)
    {
        m_request = request;
        m_target = target;
        m_busy = true;
    }

    QStringList m_history;
    // Index of the page shown in m_history, or -1 before the first finished load.
    int m_index = -1;
    Request m_request = Request::None;
    QString m_target;
    bool m_busy = false;
};
