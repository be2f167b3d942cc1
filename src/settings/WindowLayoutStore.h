// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>

/// The main window's place, size and view mode as the settings keep them, in the "Settings" section:
/// MainLeft, MainTop, MainWidth and MainHeight in whole twips, and ViewMode from 0 to 3. A stored value
/// the window could not use gives its default.
namespace WindowLayoutStore {

/// What a stored width and height must lie between, in twips: the smallest the window can be made, and
/// all screens together.
struct ExtentLimits
{
    double smallestWidth = 0;
    double smallestHeight = 0;
    double widest = 1e7;
    double highest = 1e7;
};

/// The stored outer rectangle in twips. A value that is not a number, or one no screen could show, gives
/// its default (1000 for the left and top edges, 6500 for the width and height); so does a width or
/// height outside the limits.
QRectF storedOuterTwips(const ExtentLimits& limits);
/// The stored view mode, rounded half to even; anything outside 0 to 3 gives 0.
int storedViewMode();

/// Stores the outer rectangle, each value rounded to whole twips.
void storeOuterTwips(const QRectF& outer);
void storeViewMode(int mode);

} // namespace WindowLayoutStore
