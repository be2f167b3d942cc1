#include "ui/LineShape.h"

#include "ui/Twips.h"

#include <QPainter>

LineShape::LineShape(QWidget* parent, double x1, double y1, double x2, double y2, const QColor& colour,
                     int width)
    : QWidget(parent), m_colour(colour), m_width(width)
{
    const QPoint from(Twips::toPixelsX(x1), Twips::toPixelsY(y1));
    const QPoint to(Twips::toPixelsX(x2), Twips::toPixelsY(y2));
    // The widget covers the line and its width; the line is drawn in its own coordinates.
    const QRect bounds = QRect(from, to).normalized().adjusted(0, 0, width, width);
    setGeometry(bounds);
    m_from = from - bounds.topLeft();
    m_to = to - bounds.topLeft();
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(m_colour);
    pen.setWidth(m_width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // A pen of width w is centred on its line; shift it so the line's top edge stays at the given point.
    const QPoint shift(0, m_width / 2);
    painter.drawLine(m_from + shift, m_to + shift);
}
