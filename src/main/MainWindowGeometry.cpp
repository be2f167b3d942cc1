// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/MainWindowGeometry.h"

#include "settings/WindowLayoutStore.h"
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

MainWindowGeometry::MainWindowGeometry(QWidget& window) : m_window(window)
{}

QRectF MainWindowGeometry::outerTwips() const
{
    const QRect outer = m_window.frameGeometry();
    return QRectF(Twips::fromPixelsX(outer.x()), Twips::fromPixelsY(outer.y()),
                  Twips::fromPixelsX(outer.width()), Twips::fromPixelsY(outer.height()));
}

void MainWindowGeometry::setOuterTwips(double left, double top, double width, double height)
{
    QRect outer = Twips::toPixels(left, top, width, height);

    // A position stored on a screen that is gone would put the window out of reach.
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible ||
                  screen->availableGeometry().intersects(QRect(outer.topLeft(), QSize(outer.width(), 32)));
    if (!visible && QGuiApplication::primaryScreen())
        outer.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());

    // The frame is known only once the window is shown: set it again then, or the window would grow by
    // its frame at every start.
    if (!m_window.isVisible())
        m_pendingOuter = outer;
    applyOuterPixels(outer);
}

void MainWindowGeometry::restore()
{
    const QSize smallest =
        m_window.minimumSizeHint().expandedTo(m_window.minimumSize()).expandedTo(QSize(1, 1));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualGeometry().size() : QSize();
    WindowLayoutStore::ExtentLimits limits;
    limits.smallestWidth = Twips::fromPixelsX(smallest.width());
    limits.smallestHeight = Twips::fromPixelsY(smallest.height());
    limits.widest = desktop.isValid() ? Twips::fromPixelsX(desktop.width()) : 1e7;
    limits.highest = desktop.isValid() ? Twips::fromPixelsY(desktop.height()) : 1e7;
    const QRectF outer = WindowLayoutStore::storedOuterTwips(limits);
    setOuterTwips(outer.left(), outer.top(), outer.width(), outer.height());
}

void MainWindowGeometry::store()
{
    if (!m_window.isMinimized())
        WindowLayoutStore::storeOuterTwips(outerTwips());
}

void MainWindowGeometry::windowShown()
{
    applyPendingOuter(true);
}

void MainWindowGeometry::windowMoved()
{
    // A window manager may add the frame some time after the window is shown.
    applyPendingOuter(false);
}

void MainWindowGeometry::applyOuterPixels(const QRect& outer)
{
    const QSize frameExtra = m_window.frameGeometry().size() - m_window.geometry().size();
    m_window.move(outer.topLeft());
    m_window.resize(std::max(outer.width() - frameExtra.width(), 1),
                    std::max(outer.height() - frameExtra.height(), 1));
}

void MainWindowGeometry::applyPendingOuter(bool shown)
{
    if (!m_pendingOuter || !m_window.isVisible())
        return;
    const bool frameKnown = m_window.frameGeometry().size() != m_window.geometry().size();
    // Set the stored place once when shown and once more when the frame arrives; never again, so a window
    // manager that places windows itself is not fought over.
    if (!shown && !frameKnown)
        return;
    const QRect outer = *m_pendingOuter;
    if (frameKnown)
        m_pendingOuter.reset();
    if (m_window.frameGeometry() != outer)
        applyOuterPixels(outer);
}
