// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LineShape.h"

#include <QPainter>

LineShape::LineShape(QPalette::ColorRole role, int width, QWidget* parent)
    : QWidget(parent), m_role(role), m_width(width)
{
    // A fixed height equal to the thickness and an expanding width make the line fill its row of
    // the layout.
    setFixedHeight(width);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Mouse events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LineShape::sizeHint() const
{
    return QSize(m_width, m_width);
}

void LineShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour());
}
