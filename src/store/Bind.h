// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

/// The values a statement is given for Null and for texts.
namespace Bind {

/// A text as given; an empty text stays an empty text, never Null. Nothing is Null.
QVariant text(const std::optional<QString>& text);
/// A null text is Null.
QVariant orNull(const QString& text);
/// Nothing is Null.
QVariant orNull(const std::optional<qint64>& value);
QVariant orNull(const std::optional<int>& value);

} // namespace Bind
