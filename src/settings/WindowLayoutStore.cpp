// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/WindowLayoutStore.h"

#include "settings/SettingsStore.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace {

const QString SettingsSection = QStringLiteral("Settings");

/// The number a text begins with, as the old settings were read: leading blanks skipped, nothing
/// when the text does not begin with a number.
std::optional<double> leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

/// A stored geometry value; a text that is not a number gives the default.
double geometryValue(const QString& key, double defaultValue)
{
    const QString text = SettingsStore::ReadSetting(SettingsSection, key, defaultValue);
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    // A value no screen could show is as unusable as one that is not a number.
    return ok && std::isfinite(value) && std::fabs(value) <= 1e7 ? value : defaultValue;
}

/// A stored width or height in twips, or the default when no screen could show a window of that size:
/// smaller than the window can be made, or larger than all screens together.
double storedExtent(const QString& key, double defaultValue, double smallest, double largest)
{
    const double value = geometryValue(key, defaultValue);
    return value >= smallest && value <= largest ? value : defaultValue;
}

QString twipsText(double twips)
{
    return QString::number(static_cast<qint64>(std::llround(twips)));
}

} // namespace

namespace WindowLayoutStore {

QRectF storedOuterTwips(const ExtentLimits& limits)
{
    const double left = geometryValue(QStringLiteral("MainLeft"), 1000);
    const double top = geometryValue(QStringLiteral("MainTop"), 1000);
    const double width = storedExtent(QStringLiteral("MainWidth"), 6500, limits.smallestWidth, limits.widest);
    const double height =
        storedExtent(QStringLiteral("MainHeight"), 6500, limits.smallestHeight, limits.highest);
    return QRectF(left, top, width, height);
}

int storedViewMode()
{
    const QString text =
        SettingsStore::ReadSetting(SettingsSection, QStringLiteral("ViewMode"), QStringLiteral("0"));
    const double value = leadingNumber(text).value_or(0.0);
    const double rounded = std::nearbyint(value); // the default rounding mode goes to the even neighbour
    return rounded >= 0 && rounded <= 3 ? static_cast<int>(rounded) : 0;
}

void storeOuterTwips(const QRectF& outer)
{
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainLeft"), twipsText(outer.left()));
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainTop"), twipsText(outer.top()));
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainWidth"), twipsText(outer.width()));
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("MainHeight"), twipsText(outer.height()));
}

void storeViewMode(int mode)
{
    SettingsStore::WriteSetting(SettingsSection, QStringLiteral("ViewMode"), QString::number(mode));
}

} // namespace WindowLayoutStore
