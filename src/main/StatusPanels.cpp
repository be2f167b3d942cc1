// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/StatusPanels.h"

#include "ui/Twips.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>

// The object and the labels are children of the bar, so they go when it does.
StatusPanels::StatusPanels(QStatusBar* bar) : QObject(bar)
{
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(bar);
        // Named sbStatusBarPanel1 to 3, the numbers text() takes.
        m_panels[i]->setObjectName(QStringLiteral("sbStatusBarPanel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
    }
    m_panels[0]->setText(QStringLiteral("Status"));
    bar->addWidget(m_panels[0], 1);
    for (int i : {1, 2}) {
        // 1440 twips is one inch, the least width of the date and time panels.
        m_panels[i]->setMinimumWidth(Twips::toPixelsX(1440));
        m_panels[i]->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(m_panels[i]);
    }
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &StatusPanels::updateClock);
    m_clock->start();
    // Fills the date and time now rather than at the first tick a second later.
    updateClock();
}

QString StatusPanels::text(int index) const
{
    // text(1) reads the status panel; an index outside 1 to 3 makes at() throw std::out_of_range.
    return m_panels.at(static_cast<std::size_t>(index - 1))->text();
}

void StatusPanels::setStatus(const QString& text)
{
    m_panels[0]->setText(text);
    // repaint paints at once, where setText alone waits for the event loop that a busy command
    // holds.
    m_panels[0]->repaint();
}

void StatusPanels::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    m_panels[1]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_panels[2]->setText(locale.toString(now.time(), QLocale::ShortFormat));
}
