// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QStatusBar;
class QTimer;

/// The main window's status bar panels: the status, which takes the spare width, then the date and the
/// time, which a clock keeps current every second.
class StatusPanels : public QObject
{
    Q_OBJECT

public:
    /// Adds the panels to the bar; they live as long as it does.
    explicit StatusPanels(QStatusBar* bar);

    /// Panel text by index from 1.
    QString text(int index) const;
    /// Shows the status at once, even while a command keeps the window busy.
    void setStatus(const QString& text);

private:
    void updateClock();

    std::array<QLabel*, 3> m_panels{};
    QTimer* m_clock = nullptr;
};
