// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

/// Twips and pixels: 1440 twips to the logical inch of the primary screen.
namespace Twips {

double pixelsPerInchX();
double pixelsPerInchY();

int toPixelsX(double twips);
int toPixelsY(double twips);
double fromPixelsX(int pixels);
double fromPixelsY(int pixels);

QRect toPixels(double left, double top, double width, double height);

} // namespace Twips
