// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "browser/PageDisplay.h"

#include <QElapsedTimer>
#include <QString>

class QUrl;
class QWebEngineView;

/// The page display over Qt WebEngine.
class WebEnginePageDisplay : public PageDisplay
{
    Q_OBJECT

public:
    /// homeAddress and searchAddress are the pages of GoHome() and GoSearch().
    WebEnginePageDisplay(const QString& homeAddress, const QString& searchAddress, QWidget* parent = nullptr);

    void Navigate(const QString& address) override;
    bool Busy() const override;
    QString LocationName() const override;
    void GoBack() override;
    void GoForward() override;
    void GoHome() override;
    void GoSearch() override;
    void Refresh() override;
    void Stop() override;

    /// The engine's view, for tests that look at the page itself.
    QWebEngineView* view() const { return m_view; }

private:
    void markRequested();
    static QUrl addressToUrl(const QString& address);

    QWebEngineView* m_view;
    QString m_homeAddress;
    QString m_searchAddress;
    bool m_loading = false;
    bool m_requested = false;
    QElapsedTimer m_requestClock;
};
