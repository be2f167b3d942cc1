// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QWidget>

/// A horizontal line across the width of its place in a layout, as thick as the line, drawn in a colour
/// of the palette so that it follows the desktop's colour scheme.
class LineShape : public QWidget
{
    Q_OBJECT

public:
    LineShape(QPalette::ColorRole role, int width, QWidget* parent = nullptr);

    QPalette::ColorRole role() const { return m_role; }
    QColor colour() const { return palette().color(m_role); }
    int lineWidth() const { return m_width; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette::ColorRole m_role;
    int m_width;
};
