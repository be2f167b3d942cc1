/*
 * Builds the dialogs' fixed font at the given point size, weight and slant.
 */
#include "ui/DialogFont.h"

QFont dialogFont(double points, bool bold, bool italic)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
