// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr double TwipsPerInch = 1440.0;

// Logical DPI of the primary screen along one axis. It falls back to 96 when there is no screen or
// the screen reports zero or less.
double screenDpi(bool horizontal)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
        if (dpi > 0)
            return dpi;
    }
    return 96.0;
}

} // namespace

namespace Twips {

double pixelsPerInchX()
{
    return screenDpi(true);
}

double pixelsPerInchY()
{
    return screenDpi(false);
}

int toPixelsX(double twips)
{
    // Rounded to the nearest pixel. At 96 dpi, 1440 twips give 96 pixels and 15 twips give 1.
    return static_cast<int>(std::lround(twips * pixelsPerInchX() / TwipsPerInch));
}

int toPixelsY(double twips)
{
    return static_cast<int>(std::lround(twips * pixelsPerInchY() / TwipsPerInch));
}

double fromPixelsX(int pixels)
{
    // The inverse, without rounding: at 96 dpi one pixel is 15 twips.
    return pixels * TwipsPerInch / pixelsPerInchX();
}

double fromPixelsY(int pixels)
{
    return pixels * TwipsPerInch / pixelsPerInchY();
}

QRect toPixels(double left, double top, double width, double height)
{
    // Width and height are converted as lengths of their own, so left plus width can round
    // differently from a separately converted right edge.
    return QRect(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
}

} // namespace Twips
