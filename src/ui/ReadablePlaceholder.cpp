// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReadablePlaceholder.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

/// What the eye sees of a colour drawn over a background (placeholder colours are often half transparent).
QColor over(const QColor& colour, const QColor& background)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                            float(colour.greenF() * a + background.greenF() * (1 - a)),
                            float(colour.blueF() * a + background.blueF() * (1 - a)));
}

/// Readable, yet plainly lighter than the text: the contrast asked of ordinary text.
constexpr double Enough = 4.5;

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double placeholderContrast(const QWidget* widget)
{
    const QPalette p = widget->palette();
    const QColor base = p.color(QPalette::Base);
    return contrastRatio(over(p.color(QPalette::PlaceholderText), base), base);
}

void makePlaceholderReadable(QWidget* widget)
{
    if (placeholderContrast(widget) >= Enough)
        return;
    QPalette p = widget->palette();
    const QColor base = p.color(QPalette::Base);
    const QColor text = over(p.color(QPalette::Text), base);
    // From the background towards the text, as little as gives enough contrast.
    QColor chosen = text;
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(float(base.redF() + (text.redF() - base.redF()) * t),
                                              float(base.greenF() + (text.greenF() - base.greenF()) * t),
                                              float(base.blueF() + (text.blueF() - base.blueF()) * t));
        if (contrastRatio(mixed, base) >= Enough) {
            chosen = mixed;
            break;
        }
    }
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::PlaceholderText, chosen);
    widget->setPalette(p);
}
