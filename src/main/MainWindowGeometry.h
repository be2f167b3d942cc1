// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

class QWidget;

/// Where a top-level window stands, by its outer rectangle (frame included) in twips: placed as the
/// settings keep it when the window loads, and kept there when it unloads. A place on no screen is
/// brought onto the primary screen; a rectangle set before the window is shown is set again once the
/// window's frame is known, so that the window never grows by its frame from one start to the next.
class MainWindowGeometry
{
public:
    explicit MainWindowGeometry(QWidget& window);

    QRectF outerTwips() const;
    void setOuterTwips(double left, double top, double width, double height);

    /// Places the window as stored, each width and height checked against the window's smallest size
    /// and all screens together.
    void restore();
    /// Stores the window's place and size, unless it is minimized.
    void store();

    /// The window's showEvent and moveEvent call these.
    void windowShown();
    void windowMoved();

private:
    void applyOuterPixels(const QRect& outer);
    void applyPendingOuter(bool shown);

    QWidget& m_window;
    /// Outer geometry set before the window was shown, applied again once its frame is known.
    std::optional<QRect> m_pendingOuter;
};
