// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

/// The page display of the browser window: loads pages in the background and reports through Busy()
/// and downloadComplete(). The real display runs a web engine; tests put a scripted one in its place.
class PageDisplay : public QWidget
{
    Q_OBJECT

public:
    /// Error number of GoBack() and GoForward() when the history holds no page in that direction.
    static constexpr int NoHistoryEntry = 7101;

    explicit PageDisplay(QWidget* parent = nullptr);

    /// Starts loading the address and returns at once. An address that cannot be opened at all (empty, or
    /// not an address) raises a VostralError.
    virtual void Navigate(const QString& address) = 0;
    /// True while a load is in progress.
    virtual bool Busy() const = 0;
    /// The name of the page shown: its title, or its path when it has none; empty before the first page.
    virtual QString LocationName() const = 0;
    /// Moves in the display's own history; raises a VostralError (NoHistoryEntry) when there is no page
    /// in that direction.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void GoHome() = 0;
    virtual void GoSearch() = 0;
    /// Reloads the page shown.
    virtual void Refresh() = 0;
    /// Ends the loads in progress.
    virtual void Stop() = 0;

    /// Sets the display's width and height in twips (negative values count as zero); its place stays.
    void setSize(double widthTwips, double heightTwips);
    double widthTwips() const { return m_widthTwips; }
    double heightTwips() const { return m_heightTwips; }

signals:
    /// A load has finished (also one that failed or was stopped).
    void downloadComplete();

private:
    double m_widthTwips = 0;
    double m_heightTwips = 0;
};
