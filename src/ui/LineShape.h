#pragma once

#include <QColor>
#include <QWidget>

/// A straight line drawn between two points of its parent, given in twips, with a colour and a width.
class LineShape : public QWidget
{
    Q_OBJECT

public:
    LineShape(QWidget* parent, double x1, double y1, double x2, double y2, const QColor& colour, int width);

    QColor colour() const { return m_colour; }
    int lineWidth() const { return m_width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_from;
    QPoint m_to;
    QColor m_colour;
    int m_width;
};
