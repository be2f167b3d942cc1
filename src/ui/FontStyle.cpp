// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FontStyle.h"

#include <QFont>
#include <QWidget>

void setFontStyle(QWidget* widget, bool bold, bool italic)
{
    // A font that sets only weight and slant: the rest is inherited, and changes with the desktop's.
    QFont style;
    style.setBold(bold);
    style.setItalic(italic);
    widget->setFont(style);
}

void setTitleFont(QWidget* widget, double factor, bool bold)
{
    QFont title = widget->font();
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * factor);
    else
        title.setPixelSize(qRound(title.pixelSize() * factor));
    title.setBold(bold);
    widget->setFont(title);
}
