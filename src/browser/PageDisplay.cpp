// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PageDisplay.h"

#include "ui/Twips.h"

#include <algorithm>

PageDisplay::PageDisplay(QWidget* parent) : QWidget(parent)
{}

void PageDisplay::setSize(double widthTwips, double heightTwips)
{
    // Only the stored twip values are clamped. The widget's position is not touched, because
    // resize only changes its size.
    m_widthTwips = std::max(0.0, widthTwips);
    m_heightTwips = std::max(0.0, heightTwips);
    resize(Twips::toPixelsX(m_widthTwips), Twips::toPixelsY(m_heightTwips));
}
